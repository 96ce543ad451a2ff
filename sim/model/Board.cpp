// The board model's PEI core and its bookkeeping.
#include "sim/model/Board.h"

#include <cstdio>
#include <utility>

#include "board/BoardRules.h"
#include "platform/PeiServices.h"
#include "platform/PeiTables.h"
#include "platform/Smbus2.h"
#include "sim/model/BoardEventTrace.h"
#include "sim/model/Guid.h"

namespace velkor::sim {

// Answers the module's calls from the scenario and the board's state, and records what happened.
// An operation usually checks its arguments, adds an event to trace_ and passes the same fact to
// the delivery in progress. Installing a PPI or registering a notification can lead to deliver,
// which runs module code through the front-end, and that code calls back into these same
// operations, so they must cope with being re-entered. Variable reads and SMBus transactions go to
// the board core, whose events come back through the static receivers.
Board::Board(Scenario scenario) : scenario_(std::move(scenario)) { loadScenario(); }

void Board::reset(const Scenario& scenario) {
  scenario_ = scenario;
  ppis_.clear();
  notifies_.clear();
  // The HOB memory's base belongs to the front-end; without one it is 0 until attach sets it.
  hobs_.reset(frontEnd_ != nullptr ? frontEnd_->hobMemoryBase() : 0);
  trace_.clear();
  recording_.reset();
  deliveries_.clear();
  loadScenario();
}

void Board::loadScenario() {
  core_.load(scenario_);
  ports_.load(scenario_.cmos);
}

void Board::attach(FrontEnd& frontEnd) {
  frontEnd_ = &frontEnd;
  hobs_.reset(frontEnd.hobMemoryBase());
}

void Board::installPpi(const EFI_GUID& guid, uint64_t interface) {
  // A full list refuses the PPI before anything is stored, so the 129th leaves only a violation:
  // no install event and no delivery.
  if (ppis_.size() == kMaxPpis) {
    violation("installing " + guidName(guid) + " beyond the " + std::to_string(kMaxPpis) + " PPIs the board holds");
    return;
  }
  // The PPI is listed before any notification runs, so a callback that locates it finds it.
  ppis_.push_back({guid, interface});
  trace_.push_back(PpiInstalled{guid});
  // Callback notifications run from within the installation, once for
  // every installation under their GUID.
  const auto registered = notifies_;
  // The loop runs over a copy because a callback may register more notifications, which can
  // reallocate notifies_. One added that way is not missed: notifyPpi finds this PPI already
  // installed and delivers it there.
  for (const NotifyRegistration& n : registered) {
    if (sameGuid(n.guid, guid)) deliver(n, interface);
  }
}

EFI_STATUS Board::notifyPpi(const NotifyRegistration& registration) {
  // A descriptor that names no PPI or no function could never be
  // delivered. Only callback-type notifications are modelled; the module
  // needs no other.
  const bool named = registration.hasGuid && registration.function != 0;
  const bool callback = (registration.flags & EFI_PEI_PPI_DESCRIPTOR_NOTIFY_CALLBACK) != 0;
  const bool full = notifies_.size() == kMaxNotifyRegistrations;
  // The order of the cases matters: a bad descriptor is invalid even when the list is full, and
  // the scenario's own status counts only when the board has no objection.
  EFI_STATUS status =
      !named || !callback ? EFI_INVALID_PARAMETER : full ? EFI_OUT_OF_RESOURCES : scenario_.notifyPpiStatus;
  trace_.push_back(NotifyRegistered{registration.guid, registration.flags, status});
  if (!named) {
    violation("NotifyPpi with a descriptor without a GUID or a notification function");
  } else if (!callback) {
    violation("NotifyPpi with a descriptor that is not callback-type");
  } else if (full) {
    violation("NotifyPpi beyond the " + std::to_string(kMaxNotifyRegistrations) + " registrations the board holds");
  }
  // A refused registration is neither stored nor delivered, also when the refusal comes from the
  // scenario.
  if (EFI_ERROR(status)) return status;
  notifies_.push_back(registration);
  // A PPI that is already installed fires the new notification at once.
  const auto installed = ppis_;
  // Again a copy, as a callback may install PPIs. The registration is already stored, so
  // installPpi delivers those and this loop need not see them.
  for (const InstalledPpi& p : installed) {
    if (sameGuid(p.guid, registration.guid)) deliver(registration, p.interface);
  }
  return status;
}

EFI_STATUS Board::notifyPpiList(bool hasList, const std::function<NotifyRegistration(unsigned)>& descriptorAt) {
  if (!hasList) {
    violation("NotifyPpi without a descriptor");
    return EFI_INVALID_PARAMETER;
  }
  for (unsigned i = 0;; ++i) {
    const NotifyRegistration registration = descriptorAt(i);
    const EFI_STATUS status = notifyPpi(registration);
    // The end flag is tested after registering because the last entry carries it and counts too.
    // An error also ends the walk, leaving earlier entries registered; so a list that never sets
    // the flag stops at the latest when notifies_ is full.
    if (EFI_ERROR(status) || (registration.flags & EFI_PEI_PPI_DESCRIPTOR_TERMINATE_LIST) != 0) return status;
  }
}

void Board::deliver(const NotifyRegistration& registration, uint64_t interface) {
  std::string function = "notify " + guidName(registration.guid);
  // Deliveries can nest, when a callback installs a PPI that another notification waits for. The
  // outer recorder is set aside so that facts go to the innermost delivery, and is put back at the
  // end.
  std::optional<DeliveryRecorder> outer = std::exchange(recording_, DeliveryRecorder{});
  moduleCalled(function);
  EFI_STATUS status = frontEnd_->callNotification(registration, interface);
  moduleReturned(function, status);
  // Entries are added as deliveries finish, so a nested one comes before the one that caused it.
  deliveries_.push_back(recording_->finish(status));
  recording_ = std::move(outer);
}

LocatedPpi Board::locatePpi(std::optional<EFI_GUID> guid, uint64_t instance, bool wantsDescriptor, bool hasPpi) {
  if (!guid || !hasPpi) {
    violation("LocatePpi without a GUID or a place for the PPI");
    return {EFI_INVALID_PARAMETER, std::nullopt};
  }
  if (wantsDescriptor) violation("LocatePpi asked for the descriptor, which the module never uses");
  uint64_t seen = 0;
  LocatedPpi result{EFI_NOT_FOUND, std::nullopt};
  for (const InstalledPpi& p : ppis_) {
    // The count goes up only on a GUID match, thanks to the short-circuit, so instance 1 is the
    // second PPI installed under that GUID, whatever lies between.
    if (sameGuid(p.guid, *guid) && seen++ == instance) {
      result = {EFI_SUCCESS, p.interface};
      break;
    }
  }
  trace_.push_back(PpiLocated{*guid, instance, result.status});
  record([&](DeliveryRecorder& r) { r.ppiLocated(*guid, result.status); });
  return result;
}

BootModeAnswer Board::getBootMode(bool hasMode) {
  if (!hasMode) {
    violation("GetBootMode without a place for the mode");
    return {EFI_INVALID_PARAMETER, std::nullopt};
  }
  const EFI_STATUS status = scenario_.bootModeStatus;
  // The trace keeps the scenario's mode even when the call fails, while the module gets only the
  // status.
  trace_.push_back(BootModeRead{scenario_.bootMode, status});
  record([&](DeliveryRecorder& r) { r.bootMode(BootModeRead{scenario_.bootMode, status}); });
  if (EFI_ERROR(status)) return {status, std::nullopt};
  return {status, scenario_.bootMode};
}

CreatedHob Board::createHob(uint16_t type, uint16_t length, bool hasHob) {
  if (!hasHob) {
    violation("CreateHob without a place for the HOB");
    return {EFI_INVALID_PARAMETER, std::nullopt};
  }
  CreatedHob result{scenario_.createHobStatus, std::nullopt};
  std::optional<unsigned> index;
  // With createHobNull set the status stays successful but no offset is returned, and no HOB is
  // made.
  if (!EFI_ERROR(result.status) && !scenario_.createHobNull) {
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

// Returns false only when the fill would run past the HOB memory; a buffer that begins elsewhere
// is left to the front-end.
bool Board::setMem(std::optional<uint32_t> hobOffset, uint64_t size, uint8_t value) {
  MemorySet event{std::nullopt, 0, size, value};
  if (hobOffset) {
    if (auto hob = hobs_.hobAt(*hobOffset)) {
      event.hob = hob->index;
      event.offset = *hobOffset - hob->offset;
    }
  }
  trace_.push_back(event);
  // Subtracting the offset from the memory's size, rather than adding it to `size`, keeps a huge
  // size from wrapping around. With 16 bytes left, a size of 16 passes and 17 does not.
  if (hobOffset && size > HobMemory::kSize - *hobOffset) {
    violation("SetMem runs past the end of the HOB memory");
    return false;
  }
  return true;
}

EFI_STATUS Board::unusedService(std::string_view name) {
  // A string_view need not end in a zero, which the core's C string parameter needs.
  const std::string terminated(name);
  const VELKOR_BOARD_EVENTS events = coreEvents();
  return VelkorBoardUnusedService(terminated.c_str(), &events);
}

void Board::violation(std::string what) { trace_.push_back(Violation{std::move(what)}); }

VELKOR_BOARD_EVENTS Board::coreEvents() {
  // The core hands the first member back to each receiver, which casts it to Board again; it must
  // therefore stay a plain Board pointer.
  return {this, &Board::coreVariableRead, &Board::coreSmbusTransaction, &Board::coreViolation};
}

void Board::coreVariableRead(void* board, const VELKOR_BOARD_VARIABLE_READ* read) {
  Board& self = *static_cast<Board*>(board);
  self.trace_.push_back(traceOf(*read));
  self.record([&](DeliveryRecorder& r) {
    r.variableRead(std::u16string_view(read->Name, read->NameLength), *read->Guid, read->Status);
  });
}

void Board::coreSmbusTransaction(void* board, const VELKOR_BOARD_SMBUS_TRANSACTION* t) {
  Board& self = *static_cast<Board*>(board);
  self.trace_.push_back(traceOf(*t));
  self.record([&](DeliveryRecorder& r) { r.smbusTransaction(t->Operation, t->Command, t->Status, t->Value); });
}

void Board::coreViolation(void* board, const CHAR8* text) { static_cast<Board*>(board)->violation(text); }

GetVariableAnswer Board::getVariable(const GetVariableCall& call) {
  // The core's call holds pointers into `call`, so it must not outlive it. Whether a size was
  // given travels apart from its value, as a size of 0 is not the same as none.
  const VELKOR_BOARD_GET_VARIABLE_CALL core{
      call.name ? call.name->data() : nullptr,
      call.name ? static_cast<UINT32>(call.name->size()) : 0u,
      call.guid ? &*call.guid : nullptr,
      call.hasAttributes,
      call.size.has_value(),
      call.size.value_or(0),
      call.hasData,
  };
  const VELKOR_BOARD_EVENTS events = coreEvents();
  const VELKOR_BOARD_GET_VARIABLE_ANSWER found = VelkorBoardGetVariable(&core_.state, &core, &events);
  GetVariableAnswer answer{found.Status};
  // Copied points into the core's variable array, and its distance from the start is the index
  // into core_.data: a pointer to the third variable gives data[2]. The two must keep the same
  // order.
  if (found.Copied != nullptr) answer.data = &core_.data[found.Copied - core_.variables.data()];
  if (found.SetsAttributes) answer.attributes = found.Attributes;
  if (found.SetsDataSize) answer.size = found.DataSize;
  return answer;
}

SmbusAnswer Board::smbusExecute(const SmbusExecuteCall& call) {
  const VELKOR_BOARD_SMBUS_CALL core{
      call.address,          call.command,        call.operation,         call.pec,
      call.length.has_value(), call.length.value_or(0), call.buffer.has_value(), call.buffer.value_or(0),
  };
  const VELKOR_BOARD_EVENTS events = coreEvents();
  const VELKOR_BOARD_SMBUS_ANSWER done = VelkorBoardSmbusExecute(&core_.state, &core, &events);
  return {done.Status, done.SetsByte ? std::optional<uint8_t>(done.Byte) : std::nullopt};
}

std::array<uint8_t, 256> Board::registers() const {
  std::array<uint8_t, 256> out;
  std::copy(std::begin(core_.state.Registers), std::end(core_.state.Registers), out.begin());
  return out;
}

void Board::portWrite(uint16_t port, uint8_t value) {
  trace_.push_back(PortAccess{true, port, value});
  // The CMOS byte is looked up before the write goes to the ports, while their state is still the
  // one the module saw.
  if (const std::optional<uint8_t> byte = ports_.cmosByteAt(port)) {
    record([&](DeliveryRecorder& r) { r.cmosWritten(*byte, value); });
  }
  if (!ports_.write(port, value)) {
    char what[64];
    std::snprintf(what, sizeof what, "write to port 0x%02x, which nothing decodes", port);
    violation(what);
  }
}

uint8_t Board::portRead(uint16_t port) {
  if (const std::optional<uint8_t> byte = ports_.cmosByteAt(port)) {
    record([&](DeliveryRecorder& r) { r.cmosRead(*byte); });
  }
  std::optional<uint8_t> value = ports_.read(port);
  // A read is traced after it is made, since the event needs the value. A port that nothing
  // decodes reads as 0xFF, and the violation follows the access in the trace.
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

// Violations are kept only in the trace, so this list is gathered anew on each call, in the order
// they happened.
std::vector<std::string> Board::violations() const {
  std::vector<std::string> out;
  for (const Violation& v : eventsOf<Violation>(trace_)) out.push_back(v.what);
  return out;
}

}  // namespace velkor::sim
