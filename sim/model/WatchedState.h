// The CMOS bytes and controller registers whose values before and after a
// run every report shows.
#pragma once

#include <cstdint>

#include "module/VelkorPei.h"
#include "platform/RegisterAccess.h"

namespace velkor::sim {

struct WatchedByte {
  const char* label;  // as the text report names it
  uint8_t index;
};

// What a run leaves behind: the level in VELKOR_CMOS, the defaults mark,
// and the two registers the policy writes.
inline constexpr WatchedByte kWatchedCmos[] = {{"CMOS 0xcf (VELKOR_CMOS)", VELKOR_CMOS},
                                               {"CMOS 0xee", VELKOR_DEFAULTS_CMOS}};
inline constexpr WatchedByte kWatchedRegisters[] = {{"register 0x11", VELKOR_REGISTER_GATE_FOLLOWER},
                                                    {"register 0x13", VELKOR_REGISTER_CLEARED}};

}  // namespace velkor::sim
