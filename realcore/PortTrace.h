// The machine's port traffic from QEMU's memory-region trace: every access
// to the unclaimed I/O space (region 'io', where q35 leaves ports 0x72,
// 0x73 and 0xEB), anchored to the bytes of the board PEIM's event stream
// written before it, so that it can be put back in order among its events.
#pragma once

#include <filesystem>
#include <vector>

#include "sim/Trace.h"

namespace velkor::realcore {

struct AnchoredPortAccess {
  std::size_t eventBytesBefore = 0;  // of the board PEIM's event stream, when it happened
  sim::PortAccess access;
};

std::vector<AnchoredPortAccess> readPortTrace(const std::filesystem::path& traceLog);

}  // namespace velkor::realcore
