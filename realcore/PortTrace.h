// The machine's port traffic from QEMU's memory-region trace: every access
// to the unclaimed I/O space (region 'io', where q35 leaves ports 0x72,
// 0x73 and 0xEB), anchored to the bytes of the board PEIM's event stream
// written before it, so that it can be put back in order among its events.
#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <thread>
#include <vector>

#include "sim/model/Trace.h"

namespace velkor::realcore {

// The most trace lines kept of one boot: the port accesses and the event
// port's bytes. A boot of the board PEIM traces about 125 accesses and 1 KiB
// of events; what a firmware traces past this is counted, not kept.
inline constexpr std::uint64_t kMaxKeptTraceLines = 1 << 18;
// The most port accesses read back of one boot, which bounds the memory and
// the report of a firmware that touches the ports without end.
inline constexpr std::size_t kMaxPortAccesses = 1 << 16;

struct AnchoredPortAccess {
  std::size_t eventBytesBefore = 0;  // of the board PEIM's event stream, when it happened
  sim::PortAccess access;
};

struct PortTrace {
  std::vector<AnchoredPortAccess> accesses;  // at most kMaxPortAccesses
  std::size_t accessesCut = 0;               // seen past that bound
};

PortTrace readPortTrace(const std::filesystem::path& traceLog);

// QEMU traces every memory-region access, the firmware's timer and flash
// too: about 100 MB a second. It writes the trace into a FIFO, and this
// keeps of it only the lines readPortTrace reads, at most kMaxKeptTraceLines,
// in the trace log, as QEMU writes them.
class PortTraceFilter {
 public:
  // Makes the FIFO, which QEMU is then given as its log file (-D).
  PortTraceFilter(const std::filesystem::path& fifo, const std::filesystem::path& traceLog);
  ~PortTraceFilter();
  PortTraceFilter(const PortTraceFilter&) = delete;
  PortTraceFilter& operator=(const PortTraceFilter&) = delete;

  // Once QEMU has ended: reads what it left in the FIFO, closes the trace
  // log and removes the FIFO. Returns the lines that were not kept.
  std::uint64_t finish();

 private:
  void filter();

  std::filesystem::path fifo_;
  int readEnd_ = -1;
  int writeEnd_ = -1;  // ours, so that the reading waits for QEMU rather than ending before it opens the FIFO
  int log_ = -1;
  std::uint64_t kept_ = 0;
  std::uint64_t cut_ = 0;
  std::thread reader_;
};

}  // namespace velkor::realcore
