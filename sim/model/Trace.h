// The ordered record of every platform operation of a run, with arguments
// and status. Events hold values only, never host or guest addresses, so
// the native module and the emulated image give equal traces.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "platform/Base.h"

namespace velkor::sim {

struct PpiInstalled {
  EFI_GUID guid;
  bool operator==(const PpiInstalled&) const;
};
struct NotifyRegistered {
  EFI_GUID guid;
  uint32_t flags;
  EFI_STATUS status;
  bool operator==(const NotifyRegistered&) const;
};
struct PpiLocated {
  EFI_GUID guid;
  uint64_t instance;
  EFI_STATUS status;
  bool operator==(const PpiLocated&) const;
};
struct BootModeRead {
  EFI_BOOT_MODE mode;  // as handed back; meaningless on error
  EFI_STATUS status;
  bool operator==(const BootModeRead&) const = default;
};
struct HobCreated {
  uint16_t type;
  uint16_t length;
  EFI_STATUS status;
  std::optional<unsigned> index;  // HOB[n] in the HOB list
  bool operator==(const HobCreated&) const = default;
};
struct MemorySet {
  std::optional<unsigned> hob;  // the HOB that holds the first byte, if any
  uint32_t offset;              // within that HOB
  uint64_t size;
  uint8_t value;
  bool operator==(const MemorySet&) const = default;
};
struct VariableRead {
  std::string name;  // UTF-16 name, shown as ASCII (variableNameShown)
  EFI_GUID guid;
  uint64_t sizeIn;
  uint64_t sizeOut;
  EFI_STATUS status;
  bool operator==(const VariableRead&) const;
};
struct SmbusTransaction {
  uint64_t address;  // the whole EFI_SMBUS_DEVICE_ADDRESS value
  uint64_t command;
  uint32_t operation;  // EFI_SMBUS_OPERATION
  bool pec;
  uint64_t length;
  uint8_t value;  // byte written, or byte read on success
  EFI_STATUS status;
  std::optional<uint8_t> junk = std::nullopt;  // what a failed read left in the caller's byte
  bool operator==(const SmbusTransaction&) const = default;
};
struct PortAccess {
  bool write;
  uint16_t port;
  uint8_t value;
  bool operator==(const PortAccess&) const = default;
};
struct DebugText {
  std::string text;
  bool operator==(const DebugText&) const = default;
};
struct ModuleCalled {
  std::string function;  // "_ModuleEntryPoint" or the notification
  bool operator==(const ModuleCalled&) const = default;
};
struct ModuleReturned {
  std::string function;
  EFI_STATUS status;
  bool operator==(const ModuleReturned&) const = default;
};
struct Violation {
  std::string what;
  bool operator==(const Violation&) const = default;
};

using TraceEvent = std::variant<PpiInstalled, NotifyRegistered, PpiLocated, BootModeRead, HobCreated, MemorySet,
                                VariableRead, SmbusTransaction, PortAccess, DebugText, ModuleCalled, ModuleReturned,
                                Violation>;
using Trace = std::vector<TraceEvent>;

// A variable's UTF-16 name as a VariableRead shows it: ASCII, '?' for
// anything else.
std::string variableNameShown(std::u16string_view name);

// One line per event, except that a CMOS access (index write, data access
// and their delay writes) is one line with its delay writes counted:
//   smbus read  a=1f c=11 -> 0x10 EFI_SUCCESS
//   smbus read  a=1f c=10 -> EFI_DEVICE_ERROR, junk 0x0f
//   cmos  write 0xcf <- 0x7f (+60 delay writes)
std::vector<std::string> renderTrace(const Trace& trace);

// The events of one kind, in order.
template <typename Event>
std::vector<Event> eventsOf(const Trace& trace) {
  std::vector<Event> out;
  for (const auto& event : trace) {
    if (const auto* e = std::get_if<Event>(&event)) out.push_back(*e);
  }
  return out;
}

}  // namespace velkor::sim
