// One input of the FormatString fuzzer, decoded: the Size, the format and
// a value for each argument the format asks for. The decoding is the
// meaning of the files in fuzz/corpus/format-string, shared by the fuzzer
// and by the test that replays them on the firmware image.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "fuzz/FormatArguments.h"
#include "platform/Base.h"

namespace velkor::fuzz {

inline constexpr std::size_t kMaxFormat = 256;
inline constexpr UINT32 kMaxSize = 300;

struct FormatValue {
  ArgumentKind kind;
  uint64_t integer = 0;  // Width, Int32 (low 32 bits), Int64
  std::string text{};    // Text: its bytes, without the terminator that follows them
  std::u16string wideText{};
  EFI_GUID guid{};
};

struct FormatInput {
  UINT32 size = 1;
  std::string format;  // up to its first NUL byte
  std::vector<FormatValue> arguments;
};

// Nothing for an input whose format asks for more than `maxArguments`.
std::optional<FormatInput> decodeFormatInput(const uint8_t* bytes, std::size_t length, std::size_t maxArguments);

}  // namespace velkor::fuzz
