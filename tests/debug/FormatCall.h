// Test helpers for the format engine: a FormatString call with its
// arguments bound, and a run of it in a buffer that shows every byte the
// engine wrote beyond what Size allows.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "debug/FormatString.h"

namespace velkor::test {

// One FormatString call with fixed format and arguments; only Buffer and
// Size are left open.
using FormatCall = std::function<INT32(CHAR8* buffer, UINT32 size)>;

template <typename... Args>
FormatCall formatCall(const CHAR8* format, Args... args) {
  return [=](CHAR8* buffer, UINT32 size) { return FormatString(buffer, size, format, args...); };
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
// terminator.
inline FormatRun runFormat(const FormatCall& call, UINT32 size, std::size_t capacity = 512) {
  std::vector<CHAR8> buffer(capacity, static_cast<CHAR8>(kUnwritten));
  FormatRun run;
  run.count = call(buffer.data(), size);
  if (run.count < 0 || static_cast<std::size_t>(run.count) >= capacity) return run;
  run.text.assign(buffer.data(), static_cast<std::size_t>(run.count));
  run.terminated = buffer[static_cast<std::size_t>(run.count)] == 0;
  std::size_t allowed = size != 0 ? size : static_cast<std::size_t>(run.count) + 1;
  run.confinedToSize = true;
  for (std::size_t i = allowed; i < capacity; ++i) {
    if (static_cast<unsigned char>(buffer[i]) != kUnwritten) run.confinedToSize = false;
  }
  return run;
}

}  // namespace velkor::test
