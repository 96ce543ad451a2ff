// A trace as a person reads it: each CMOS access (index write, data access
// and the delay writes around them) is one entry with its delay writes
// counted, and a run of delay writes outside a CMOS access is one entry.
// The text and the JSON trace are both made from these entries, so they
// always group alike.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <variant>
#include <vector>

#include "platform/RegisterAccess.h"
#include "sim/model/Trace.h"

namespace velkor::sim {

struct CmosAccess {
  bool write;
  uint16_t indexPort;  // 0x70 (lower bank) or 0x72 (upper bank); data is the next port
  uint8_t index;
  uint8_t value;
  size_t delayWrites;
  bool operator==(const CmosAccess&) const = default;
};

struct DelayWrites {
  size_t count;  // writes of kDelayValue to kDelayPort
  bool operator==(const DelayWrites&) const = default;
};

using TraceEntry = std::variant<PpiInstalled, NotifyRegistered, PpiLocated, BootModeRead, HobCreated, MemorySet,
                                VariableRead, SmbusTransaction, PortAccess, DebugText, ModuleCalled, ModuleReturned,
                                Violation, CmosAccess, DelayWrites>;

std::vector<TraceEntry> foldTrace(const Trace& trace);

// The line of one entry, as renderTrace gives it.
std::string traceLine(const TraceEntry& entry);

inline constexpr uint16_t kCmosLowerIndexPort = CMOS_LOWER_INDEX_PORT;
inline constexpr uint16_t kCmosUpperIndexPort = CMOS_UPPER_INDEX_PORT;
inline constexpr uint16_t kDelayPort = IO_DELAY_PORT;
inline constexpr uint8_t kDelayValue = 0xFF;

}  // namespace velkor::sim
