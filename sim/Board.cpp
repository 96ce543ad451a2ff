// The board model's PEI core and its bookkeeping.
#include "sim/Board.h"

#include <cstdio>

#include "platform/PeiServices.h"
#include "platform/Smbus2.h"
#include "sim/Guid.h"

namespace velkor::sim {

namespace {

std::string ascii(std::u16string_view name) {
  std::string out;
  for (char16_t c : name) out += c < 0x80 ? static_cast<char>(c) : '?';
  return out;
}

}  // namespace

Board::Board(Scenario scenario)
    : scenario_(std::move(scenario)),
      variables_(scenario_.variables),
      smbus_(scenario_.registers, scenario_.smbusFaults),
      ports_(scenario_.cmos) {}

void Board::attach(FrontEnd& frontEnd) {
  // Must come before the first delivery, because deliver uses this pointer without a test.
  frontEnd_ = &frontEnd;
  hobs_.reset(frontEnd.hobMemoryBase());
}

void Board::installPpi(const EFI_GUID& guid, uint64_t interface) {
  ppis_.push_back({guid, interface});
  trace_.push_back(PpiInstalled{guid});
  // Callback notifications run from within the installation, once for
  // every installation under their GUID.
  const auto registered = notifies_;
  for (const NotifyRegistration& n : registered) {
    if (sameGuid(n.guid, guid)) deliver(n, interface);
  }
}

EFI_STATUS Board::notifyPpi(const NotifyRegistration& registration) {
  // Only callback-type notifications are modelled; the module needs no other.
  const bool callback = (registration.flags & EFI_PEI_PPI_DESCRIPTOR_NOTIFY_CALLBACK) != 0;
  EFI_STATUS status = callback ? scenario_.notifyPpiStatus : EFI_INVALID_PARAMETER;
  trace_.push_back(NotifyRegistered{registration.guid, registration.flags, status});
  if (!callback) violation("NotifyPpi with a descriptor that is not callback-type");
  if (EFI_ERROR(status)) return status;
  notifies_.push_back(registration);
  // A PPI that is already installed fires the new notification at once.
  const auto installed = ppis_;
  for (const InstalledPpi& p : installed) {
    if (sameGuid(p.guid, registration.guid)) deliver(registration, p.interface);
  }
  return status;
}

void Board::deliver(const NotifyRegistration& registration, uint64_t interface) {
  std::string function = "notify " + guidName(registration.guid);
  moduleCalled(function);
  EFI_STATUS status = frontEnd_->callNotification(registration, interface);
  moduleReturned(function, status);
}

LocatedPpi Board::locatePpi(const EFI_GUID& guid, uint64_t instance) {
  uint64_t seen = 0;
  LocatedPpi result{EFI_NOT_FOUND, 0};
  for (const InstalledPpi& p : ppis_) {
    if (sameGuid(p.guid, guid) && seen++ == instance) {
      result = {EFI_SUCCESS, p.interface};
      break;
    }
  }
  trace_.push_back(PpiLocated{guid, instance, result.status});
  return result;
}

BootModeAnswer Board::getBootMode() {
  BootModeAnswer answer{scenario_.bootModeStatus, scenario_.bootMode};
  trace_.push_back(BootModeRead{answer.mode, answer.status});
  return answer;
}

CreatedHob Board::createHob(uint16_t type, uint16_t length) {
  CreatedHob result{scenario_.createHobStatus, 0};
  std::optional<unsigned> index;
  if (!EFI_ERROR(result.status)) {
    if (auto offset = hobs_.create(type, length)) {
      result.offset = *offset;
      index = hobs_.hobAt(*offset)->index;
    } else {
      result.status = EFI_OUT_OF_RESOURCES;
    }
  }
  trace_.push_back(HobCreated{type, length, result.status, index});
  return result;
}

void Board::recordSetMem(std::optional<uint32_t> hobOffset, uint64_t size, uint8_t value) {
  MemorySet event{std::nullopt, 0, size, value};
  if (hobOffset) {
    if (auto hob = hobs_.hobAt(*hobOffset)) {
      event.hob = hob->index;
      event.offset = *hobOffset - hob->offset;
    }
  }
  trace_.push_back(event);
}

void Board::violation(std::string what) { trace_.push_back(Violation{std::move(what)}); }

VariableAnswer Board::getVariable(std::u16string_view name, const EFI_GUID& guid, uint64_t sizeIn, bool hasBuffer) {
  VariableAnswer answer = variables_.get(name, guid, sizeIn, hasBuffer);
  trace_.push_back(VariableRead{ascii(name), guid, sizeIn, answer.size, answer.status});
  return answer;
}

SmbusAnswer Board::smbusExecute(uint64_t address, uint64_t command, uint32_t operation, bool pec, uint64_t length,
                                uint8_t writeValue) {
  if (operation != EfiSmbusReadByte && operation != EfiSmbusWriteByte) {
    violation("SMBus operation " + std::to_string(operation) + " is neither read-byte nor write-byte");
  }
  SmbusAnswer answer = smbus_.execute(address, command, operation, pec, length, writeValue);
  uint8_t shown = operation == EfiSmbusWriteByte ? writeValue : answer.value;
  trace_.push_back(SmbusTransaction{address, command, operation, pec, length, shown, answer.status});
  return answer;
}

void Board::portWrite(uint16_t port, uint8_t value) {
  trace_.push_back(PortAccess{true, port, value});
  if (!ports_.write(port, value)) {
    char what[64];
    std::snprintf(what, sizeof what, "write to port 0x%02x, which nothing decodes", port);
    violation(what);
  }
}

uint8_t Board::portRead(uint16_t port) {
  std::optional<uint8_t> value = ports_.read(port);
  trace_.push_back(PortAccess{false, port, value.value_or(0xFF)});
  if (!value) {
    char what[64];
    std::snprintf(what, sizeof what, "read of port 0x%02x, which nothing decodes", port);
    violation(what);
  }
  return value.value_or(0xFF);
}

void Board::debugText(std::string text) { trace_.push_back(DebugText{std::move(text)}); }
void Board::moduleCalled(std::string function) { trace_.push_back(ModuleCalled{std::move(function)}); }
void Board::moduleReturned(std::string function, EFI_STATUS status) {
  trace_.push_back(ModuleReturned{std::move(function), status});
}

// Gathered from the trace at each call, so there is no second list to keep in step and a reset
// clears these too.
std::vector<std::string> Board::violations() const {
  std::vector<std::string> out;
  for (const Violation& v : eventsOf<Violation>(trace_)) out.push_back(v.what);
  return out;
}

}  // namespace velkor::sim
