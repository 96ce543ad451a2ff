// What the board sees of one delivery of the notification, recorded while
// it runs from what the module asked and what the board answered: the boot
// mode it handed out, whether the gate was found open, the level
// registers' answers, the level recorded, and so the path the delivery took
// and why. Nothing here works out what the module would decide; the
// policy's own statement is the module, and the tests' oracle a second one.
#pragma once

#include <optional>
#include <string_view>
#include <vector>

#include "platform/Base.h"
#include "sim/model/Trace.h"

namespace velkor::sim {

enum class DeliveryPath { Normal, Defaults, EndedEarly };

// Why a delivery took its path.
enum class DeliveryReason {
  LevelRecorded,      // normal: gate open, a valid level recorded
  NoValidLevel,       // normal: gate open, no valid level, nothing recorded
  GateClosed,         // normal: gate closed, level registers not read
  BootModeFailed,     // defaults: GetBootMode failed
  DefaultSettings,    // defaults: boot mode BOOT_WITH_DEFAULT_SETTINGS
  RecoveryBoot,       // defaults: boot mode BOOT_IN_RECOVERY_MODE
  FirstBoot,          // defaults: MonotonicCounter could not be read
  PpiNotFound,        // ended early: a PPI the module needs was not found
  SetupUnreadable,    // ended early: the Setup variable could not be read
  Unexplained,        // nothing recorded says why
};

// "normal", "defaults" or "ended early", as the report prints it.
std::string_view pathName(DeliveryPath path);
// A stable lower-case key, e.g. "level_recorded", for machine-read reports.
std::string_view reasonKey(DeliveryReason reason);

// The board's answer to a read of a level register.
struct RegisterAnswer {
  EFI_STATUS status = EFI_SUCCESS;
  uint8_t byte = 0;  // what a successful read returned
  bool operator==(const RegisterAnswer&) const = default;
};

struct DeliveryFacts {
  DeliveryPath path = DeliveryPath::EndedEarly;
  DeliveryReason why = DeliveryReason::Unexplained;
  std::optional<BootModeRead> bootMode;  // GetBootMode's answer, if it was asked
  bool gateOpen = false;                 // the level registers were read
  std::optional<uint8_t> level;          // last written to CMOS VELKOR_CMOS
  std::optional<RegisterAnswer> levelHigh;  // register 0x10's answer, when the module read it
  std::optional<RegisterAnswer> levelLow;   // register 0x00's
  // On the defaults path, every answer of the board that calls for it, in
  // the order the module asked; `why` is the first.
  std::vector<DeliveryReason> causes;
  std::optional<EFI_GUID> missingPpi;    // the PPI behind PpiNotFound
  EFI_STATUS failure = EFI_SUCCESS;      // the status behind `why`: BootModeFailed, FirstBoot, PpiNotFound,
                                         // SetupUnreadable
  EFI_STATUS result = EFI_SUCCESS;       // what the notification returned
};

// Gathers the facts of one delivery from the board's operations, in order.
class DeliveryRecorder {
 public:
  void bootMode(const BootModeRead& answer);
  // `name` is the caller's.
  void variableRead(std::u16string_view name, const EFI_GUID& guid, EFI_STATUS status);
  void ppiLocated(const EFI_GUID& guid, EFI_STATUS status);
  // `byte` is what a successful read returned.
  void smbusTransaction(uint32_t operation, uint64_t command, EFI_STATUS status, uint8_t byte);
  void cmosWritten(uint8_t index, uint8_t value);
  void cmosRead(uint8_t index);

  // The facts, with the path and its reason worked out, once the
  // notification has returned `result`.
  DeliveryFacts finish(EFI_STATUS result) const;

 private:
  // What ended the delivery early: a PPI not found, or Setup unreadable.
  struct EarlyEnd {
    DeliveryReason why;
    std::optional<EFI_GUID> ppi;
    EFI_STATUS status;
  };

  // A cause of the defaults path, with its failing status if it has one.
  struct Cause {
    DeliveryReason why;
    EFI_STATUS status;
  };

  DeliveryFacts facts_;
  std::vector<Cause> causes_;
  std::optional<EarlyEnd> earlyEnd_;
  bool defaultsMarked_ = false;  // CMOS VELKOR_DEFAULTS_CMOS written: the defaults path's mark
  bool levelReadBack_ = false;   // CMOS VELKOR_CMOS read: the normal path's last step
};

}  // namespace velkor::sim
