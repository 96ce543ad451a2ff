// The machine's port traffic from QEMU's memory-region trace: every access
// to the unclaimed I/O space (region 'io', where q35 leaves ports 0x72,
// 0x73 and 0xEB), anchored to the debug-console line it followed, so that
// it can be put back in order among the board PEIM's lines.
#pragma once

#include <filesystem>
#include <vector>

#include "sim/Trace.h"

namespace velkor::realcore {

struct AnchoredPortAccess {
  std::size_t linesBefore = 0;  // debug-console lines complete when it happened
  sim::PortAccess access;
};

std::vector<AnchoredPortAccess> readPortTrace(const std::filesystem::path& traceLog);

}  // namespace velkor::realcore
