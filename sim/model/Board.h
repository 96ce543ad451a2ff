// The board model: one object owns the PEI core's PPI and notify lists, the
// HOB list, the boot mode and the port bus with CMOS, wraps the board core
// (board/) for the variable store, the SMBus with the controller and the
// services the module has no business calling, and records every operation
// in one trace. Operations take and return values, never host pointers, so
// that the native front-end and the emulator drive the same model.
#pragma once

#include <array>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "board/BoardEvents.h"
#include "sim/model/BoardCore.h"
#include "sim/model/DeliveryFacts.h"
#include "sim/model/FrontEnd.h"
#include "sim/model/HobMemory.h"
#include "sim/model/PortBus.h"
#include "sim/model/Scenario.h"
#include "sim/model/Trace.h"

namespace velkor::sim {

// Each operation of the PEI services and the two PPIs takes what the module
// passed: values, and whether each pointer was there. It answers with the
// status to return and what to write back through the module's pointers;
// the front-end writes exactly that, and nothing else.

struct LocatedPpi {
  EFI_STATUS status;
  std::optional<uint64_t> ppi;  // for *Ppi
};

struct BootModeAnswer {
  EFI_STATUS status;
  std::optional<EFI_BOOT_MODE> mode;  // for *BootMode
};

struct CreatedHob {
  EFI_STATUS status;
  std::optional<uint32_t> offset;  // within the HOB memory, for *Hob
};

struct GetVariableCall {
  std::optional<std::u16string> name;
  std::optional<EFI_GUID> guid;
  bool hasAttributes;
  std::optional<uint64_t> size;  // *DataSize
  bool hasData;
};

struct GetVariableAnswer {
  EFI_STATUS status;
  const std::vector<uint8_t>* data = nullptr;         // for the data buffer, the variable's own
  std::optional<uint32_t> attributes = std::nullopt;  // for *Attributes
  std::optional<uint64_t> size = std::nullopt;        // for *DataSize
};

// The status of a transaction, and the byte it puts into the caller's
// buffer, if any: a read-byte that succeeded, or one that a fault rule with
// junk failed.
struct SmbusAnswer {
  EFI_STATUS status;
  std::optional<uint8_t> byte;
};

struct SmbusExecuteCall {
  uint64_t address;  // the whole EFI_SMBUS_DEVICE_ADDRESS value
  uint64_t command;
  uint32_t operation;
  bool pec;
  std::optional<uint64_t> length;  // *Length
  std::optional<uint8_t> buffer;   // the buffer's first byte
};

// The PPI database and the notify list are bounded, as a PEI core's are,
// so that an image that registers without end still ends its run.
inline constexpr size_t kMaxPpis = 128;
inline constexpr size_t kMaxNotifyRegistrations = 64;

class Board {
 public:
  explicit Board(Scenario scenario);

  // Makes the board what a fresh Board(scenario) would be, still attached
  // to its front-end, so that a program making many runs keeps one board
  // and its buffers instead of building one per run.
  void reset(const Scenario& scenario);

  // The front-end that runs the module's code; needed before any PPI is
  // installed, as an installation may deliver a notification.
  void attach(FrontEnd& frontEnd);

  // PEI core. notifyPpi registers one descriptor; notifyPpiList walks the
  // module's list, read through `descriptorAt`, up to its last entry.
  void installPpi(const EFI_GUID& guid, uint64_t interface);
  EFI_STATUS notifyPpi(const NotifyRegistration& registration);
  EFI_STATUS notifyPpiList(bool hasList, const std::function<NotifyRegistration(unsigned)>& descriptorAt);
  LocatedPpi locatePpi(std::optional<EFI_GUID> guid, uint64_t instance, bool wantsDescriptor, bool hasPpi);
  BootModeAnswer getBootMode(bool hasMode);
  CreatedHob createHob(uint16_t type, uint16_t length, bool hasHob);
  // SetMem; `hobOffset` is where it begins in the HOB memory, if it begins
  // there. True when the front-end is to fill the buffer.
  bool setMem(std::optional<uint32_t> hobOffset, uint64_t size, uint8_t value);
  // A slot the module has no business calling: recorded as a violation;
  // the slot returns EFI_NOT_AVAILABLE_YET, where it returns a status.
  EFI_STATUS unusedService(std::string_view name);
  // A service or call that the module has no business making.
  void violation(std::string what);

  // Read-only variable PPI.
  GetVariableAnswer getVariable(const GetVariableCall& call);

  // SMBus2 PPI.
  SmbusAnswer smbusExecute(const SmbusExecuteCall& call);

  // Port I/O.
  void portWrite(uint16_t port, uint8_t value);
  uint8_t portRead(uint16_t port);

  // A debugger's changes to the board while the module runs: a CMOS byte,
  // a controller register, or the next SMBus transaction failing with
  // `status` and having no effect.
  void debuggerSetsCmos(uint8_t index, uint8_t value) { ports_.setCmos(index, value); }
  void debuggerSetsRegister(uint8_t index, uint8_t value) { core_.state.Registers[index] = value; }
  void debuggerFailsNextTransaction(EFI_STATUS status) { core_.failNext(status); }

  // The module's debug text and its calls and returns.
  void debugText(std::string text);
  void moduleCalled(std::string function);
  void moduleReturned(std::string function, EFI_STATUS status);

  const Scenario& scenario() const { return scenario_; }
  const Trace& trace() const { return trace_; }
  HobMemory& hobMemory() { return hobs_; }
  const HobMemory& hobMemory() const { return hobs_; }
  const std::array<uint8_t, 256>& cmos() const { return ports_.cmos(); }
  std::array<uint8_t, 256> registers() const;
  std::vector<std::string> violations() const;
  // One entry per delivery of a notification, in order.
  const std::vector<DeliveryFacts>& deliveries() const { return deliveries_; }

 private:
  struct InstalledPpi {
    EFI_GUID guid;
    uint64_t interface;
  };
  // Sets the core's state and the ports from scenario_.
  void loadScenario();
  // The core's event receivers, which trace each event and pass it on to
  // the delivery in progress.
  VELKOR_BOARD_EVENTS coreEvents();
  static void coreVariableRead(void* board, const VELKOR_BOARD_VARIABLE_READ* read);
  static void coreSmbusTransaction(void* board, const VELKOR_BOARD_SMBUS_TRANSACTION* transaction);
  static void coreViolation(void* board, const CHAR8* text);
  void deliver(const NotifyRegistration& registration, uint64_t interface);
  // Passes a fact to the delivery in progress, if one is.
  template <typename Fact>
  void record(Fact fact) {
    if (recording_) fact(*recording_);
  }

  Scenario scenario_;
  FrontEnd* frontEnd_ = nullptr;
  std::vector<InstalledPpi> ppis_;
  std::vector<NotifyRegistration> notifies_;
  HobMemory hobs_;
  BoardCore core_;
  PortBus ports_;
  Trace trace_;
  std::optional<DeliveryRecorder> recording_;
  std::vector<DeliveryFacts> deliveries_;
};

}  // namespace velkor::sim
