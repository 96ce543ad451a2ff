// Calls FormatStringV with arguments the caller lays out, and tells how
// many of them the engine took: the fuzzer's check that the engine reads
// only the arguments its format asks for.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "platform/Base.h"

namespace velkor::fuzz {

// Argument slots handed to every call. Each is one 64-bit word, which is
// how an integer or a location of up to 64 bits is passed.
inline constexpr std::size_t kArgumentSlots = 128;
using ArgumentSlots = std::array<uint64_t, kArgumentSlots>;

struct CountedResult {
  INT32 result;
  std::size_t taken;  // argument slots the engine consumed
};

CountedResult countedFormat(CHAR8* buffer, UINT32 size, const CHAR8* format, const ArgumentSlots& slots);

}  // namespace velkor::fuzz
