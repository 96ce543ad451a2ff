// Test helpers for the format engine: a FormatString call with its
// arguments bound, both as the host build makes it and as the firmware
// image gets it (the argument words and the data they point to), and a
// run of it in a buffer that shows every byte the engine wrote beyond
// what Size allows.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <type_traits>
#include <variant>
#include <vector>

#include "debug/FormatString.h"

namespace velkor::test {

// One argument after the format, as a 32-bit caller passes it.
struct NullLocation {};
using FormatArgument = std::variant<uint32_t, uint64_t, std::string, std::u16string, EFI_GUID, NullLocation>;

// One FormatString call with fixed format and arguments; only Buffer and
// Size are left open.
struct FormatCall {
  std::function<INT32(CHAR8* buffer, UINT32 size)> host;
  std::optional<std::string> format;  // nothing: an absent format
  std::vector<FormatArgument> arguments;
};

template <typename T>
FormatArgument formatArgument(T value) {
  if constexpr (std::is_convertible_v<T, const CHAR8*>) {
    const CHAR8* text = value;
    if (text == nullptr) return NullLocation{};
    return std::string(text);
  } else if constexpr (std::is_convertible_v<T, const CHAR16*>) {
    const CHAR16* text = value;
    if (text == nullptr) return NullLocation{};
    return std::u16string(text);
  } else if constexpr (std::is_convertible_v<T, const EFI_GUID*>) {
    const EFI_GUID* guid = value;
    if (guid == nullptr) return NullLocation{};
    return *guid;
  } else {
    static_assert(std::is_integral_v<T> && sizeof(T) <= 8, "an integer or a location");
    if constexpr (sizeof(T) == 8) {
      return static_cast<uint64_t>(value);
    } else {
      return static_cast<uint32_t>(value);
    }
  }
}

// The arguments are appended one by one: GCC 12 takes the variants of an
// initializer list for uninitialized when it destroys them.
template <typename... Args>
FormatCall formatCall(const CHAR8* format, Args... args) {
  FormatCall call{[=](CHAR8* buffer, UINT32 size) { return FormatString(buffer, size, format, args...); },
                  format != nullptr ? std::optional<std::string>(format) : std::nullopt,
                  {}};
  call.arguments.reserve(sizeof...(args));
  (call.arguments.push_back(formatArgument(args)), ...);
  return call;
}

inline constexpr unsigned char kUnwritten = 0xA5;

struct FormatRun {
  INT32 count = 0;
  std::string text;             // the first `count` bytes of the buffer
  bool terminated = false;      // a NUL right after them
  bool confinedToSize = false;  // nothing written at or past Size
};

// Runs `call` with `size` in a buffer of `capacity` bytes first filled
// with kUnwritten. With Size 0 the allowed bytes are the text and its
// terminator. The suite is built twice: against the host build alone, and
// against the host build and the firmware image's FormatString, where each
// run also checks that the image leaves the same bytes and count.
FormatRun runFormat(const FormatCall& call, UINT32 size, std::size_t capacity = 512);

// The result of `call` with an absent Buffer, checked on the image too in
// the suite's second build.
INT32 runFormatWithoutBuffer(const FormatCall& call, UINT32 size);

// What the host build makes of the call: the whole buffer and the result.
struct FormatBytes {
  std::vector<CHAR8> buffer;
  INT32 count = 0;
};
FormatBytes formatOnHost(const FormatCall& call, UINT32 size, std::size_t capacity);

// Reads a run from the buffer after the call.
FormatRun judgeFormat(const FormatBytes& bytes, UINT32 size);

}  // namespace velkor::test
