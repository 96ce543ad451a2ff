// The CMOS bytes and controller registers whose values before and after a
// run every report shows.
#pragma once

#include <cstdint>

namespace velkor::sim {

struct WatchedByte {
  const char* label;  // as the text report names it
  uint8_t index;
};

inline constexpr WatchedByte kWatchedCmos[] = {{"CMOS 0xcf (VELKOR_CMOS)", 0xCF}, {"CMOS 0xee", 0xEE}};
inline constexpr WatchedByte kWatchedRegisters[] = {{"register 0x11", 0x11}, {"register 0x13", 0x13}};

}  // namespace velkor::sim
