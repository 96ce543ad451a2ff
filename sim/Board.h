// The board model: one object owns the PEI core's PPI and notify lists, the
// HOB list, the boot mode, the variable store, the SMBus with the controller
// and the port bus with CMOS, and records every operation in one trace.
// Operations take and return values, never host pointers, so that the
// native front-end and the emulator drive the same model.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "sim/FrontEnd.h"
#include "sim/HobMemory.h"
#include "sim/PortBus.h"
#include "sim/Scenario.h"
#include "sim/SmbusBus.h"
#include "sim/Trace.h"
#include "sim/VariableStore.h"

namespace velkor::sim {

struct LocatedPpi {
  EFI_STATUS status;
  uint64_t interface;
};

struct BootModeAnswer {
  EFI_STATUS status;
  EFI_BOOT_MODE mode;
};

struct CreatedHob {
  EFI_STATUS status;
  uint32_t offset;  // within the HOB memory, on success
};

class Board {
 public:
  explicit Board(Scenario scenario);

  // The front-end that runs the module's code; needed before any PPI is
  // installed, as an installation may deliver a notification.
  void attach(FrontEnd& frontEnd);

  // PEI core.
  void installPpi(const EFI_GUID& guid, uint64_t interface);
  EFI_STATUS notifyPpi(const NotifyRegistration& registration);
  LocatedPpi locatePpi(const EFI_GUID& guid, uint64_t instance);
  BootModeAnswer getBootMode();
  CreatedHob createHob(uint16_t type, uint16_t length);
  // SetMem as performed by the front-end; `hobOffset` is where it began in
  // the HOB memory, if it began there.
  void recordSetMem(std::optional<uint32_t> hobOffset, uint64_t size, uint8_t value);
  // A service or call that the module has no business making.
  void violation(std::string what);

  // Read-only variable PPI.
  VariableAnswer getVariable(std::u16string_view name, const EFI_GUID& guid, uint64_t sizeIn, bool hasBuffer);

  // SMBus2 PPI.
  SmbusAnswer smbusExecute(uint64_t address, uint64_t command, uint32_t operation, bool pec, uint64_t length,
                           uint8_t writeValue);

  // Port I/O.
  void portWrite(uint16_t port, uint8_t value);
  uint8_t portRead(uint16_t port);

  // The module's debug text and its calls and returns.
  void debugText(std::string text);
  void moduleCalled(std::string function);
  void moduleReturned(std::string function, EFI_STATUS status);

  const Scenario& scenario() const { return scenario_; }
  const Trace& trace() const { return trace_; }
  HobMemory& hobMemory() { return hobs_; }
  const HobMemory& hobMemory() const { return hobs_; }
  const std::array<uint8_t, 256>& cmos() const { return ports_.cmos(); }
  const std::array<uint8_t, 256>& registers() const { return smbus_.registers(); }
  std::vector<std::string> violations() const;

 private:
  struct InstalledPpi {
    EFI_GUID guid;
    uint64_t interface;
  };
  void deliver(const NotifyRegistration& registration, uint64_t interface);

  Scenario scenario_;
  FrontEnd* frontEnd_ = nullptr;
  std::vector<InstalledPpi> ppis_;
  std::vector<NotifyRegistration> notifies_;
  HobMemory hobs_;
  VariableStore variables_;
  SmbusBus smbus_;
  PortBus ports_;
  Trace trace_;
};

}  // namespace velkor::sim
