// Recording what one delivery did, and the path it took.
#include "sim/DeliveryFacts.h"

#include "module/VelkorGuids.h"
#include "module/VelkorPei.h"
#include "platform/PeiServices.h"
#include "platform/RegisterAccess.h"
#include "platform/Smbus2.h"
#include "sim/Guid.h"

namespace velkor::sim {

// Works out, from the board operations seen during one delivery, which path the notification took
// and why. The recording methods only leave marks, values and failure statuses in the recorder.
// finish() weighs them after the notification has returned, because a later operation can still
// change the outcome. Nothing clears the marks, so each delivery needs a fresh recorder.
std::string_view pathName(DeliveryPath path) {
  switch (path) {
    case DeliveryPath::Normal: return "normal";
    case DeliveryPath::Defaults: return "defaults";
    case DeliveryPath::EndedEarly: break;
  }
  return "ended early";
}

std::string_view reasonKey(DeliveryReason reason) {
  switch (reason) {
    case DeliveryReason::LevelRecorded: return "level_recorded";
    case DeliveryReason::NoValidLevel: return "no_valid_level";
    case DeliveryReason::GateClosed: return "gate_closed";
    case DeliveryReason::BootModeFailed: return "boot_mode_failed";
    case DeliveryReason::DefaultSettings: return "default_settings";
    case DeliveryReason::RecoveryBoot: return "recovery_boot";
    case DeliveryReason::FirstBoot: return "first_boot";
    case DeliveryReason::PpiNotFound: return "ppi_not_found";
    case DeliveryReason::SetupUnreadable: return "setup_unreadable";
    case DeliveryReason::Unexplained: break;
  }
  return "unexplained";
}

void DeliveryRecorder::bootMode(const BootModeRead& answer) {
  // The first answer stands; a repeated GetBootMode call does not replace it.
  if (!facts_.bootMode) facts_.bootMode = answer;
}

void DeliveryRecorder::variableRead(std::u16string_view name, const EFI_GUID& guid, EFI_STATUS status) {
  // Successful reads leave no trace. A counter failure is kept apart from an early end because it
  // leads to the defaults path instead.
  if (!EFI_ERROR(status)) return;
  if (name == mMonotonicCounterName && sameGuid(guid, CounterVariableGuid)) counterFailure_ = status;
  if (name == mSetupName && sameGuid(guid, SetupVariableGuid) && !earlyEnd_) {
    earlyEnd_ = EarlyEnd{DeliveryReason::SetupUnreadable, std::nullopt, status};
  }
}

void DeliveryRecorder::ppiLocated(const EFI_GUID& guid, EFI_STATUS status) {
  // The first failure wins: if a PPI is not found and Setup then cannot be read, the reason stays
  // PpiNotFound.
  if (EFI_ERROR(status) && !earlyEnd_) earlyEnd_ = EarlyEnd{DeliveryReason::PpiNotFound, guid, status};
}

void DeliveryRecorder::smbusTransaction(uint32_t operation, uint64_t command, EFI_STATUS status, uint8_t byte) {
  if (operation != EfiSmbusReadByte) return;
  // A failed read counts as 0 but still opens the gate below, as the attempt alone shows the
  // module got that far. If the high register fails and the low one returns 0x5C, finish()
  // computes level 0x0C.
  const uint8_t taken = EFI_ERROR(status) ? 0 : byte;
  if (command == VELKOR_REGISTER_LEVEL_HIGH) levelHigh_ = taken;
  if (command == VELKOR_REGISTER_LEVEL_LOW) levelLow_ = taken;
  if (command == VELKOR_REGISTER_LEVEL_HIGH || command == VELKOR_REGISTER_LEVEL_LOW) facts_.gateOpen = true;
}

void DeliveryRecorder::cmosWritten(uint8_t index, uint8_t value) {
  // A later write replaces an earlier one, so the last level written is reported.
  if (index == VELKOR_CMOS) facts_.level = value;
  if (index == VELKOR_DEFAULTS_CMOS) defaultsMarked_ = true;
}

void DeliveryRecorder::cmosRead(uint8_t index) {
  if (index == VELKOR_CMOS) levelReadBack_ = true;
}

DeliveryFacts DeliveryRecorder::finish(EFI_STATUS result) const {
  DeliveryFacts facts = facts_;
  facts.result = result;
  // The level registers' low nibbles form the level, register 0x10's on
  // top; the module takes a register it could not read as 0.
  if (facts.gateOpen) facts.computedLevel = static_cast<uint8_t>((levelHigh_ & 0x0F) << 4 | (levelLow_ & 0x0F));
  // The defaults mark is tested first, so it outweighs a level read back or an early failure in
  // the same delivery. If none of the causes below was seen, the reason stays Unexplained.
  if (defaultsMarked_) {
    // The boot mode decides before a first boot does.
    facts.path = DeliveryPath::Defaults;
    if (facts.bootMode && EFI_ERROR(facts.bootMode->status)) {
      facts.why = DeliveryReason::BootModeFailed;
      facts.failure = facts.bootMode->status;
    } else if (facts.bootMode && facts.bootMode->mode == BOOT_WITH_DEFAULT_SETTINGS) {
      facts.why = DeliveryReason::DefaultSettings;
    } else if (facts.bootMode && facts.bootMode->mode == BOOT_IN_RECOVERY_MODE) {
      facts.why = DeliveryReason::RecoveryBoot;
    } else if (counterFailure_) {
      facts.why = DeliveryReason::FirstBoot;
      facts.failure = *counterFailure_;
    }
  } else if (levelReadBack_) {
    facts.path = DeliveryPath::Normal;
    if (!facts.gateOpen) {
      facts.why = DeliveryReason::GateClosed;
    } else if (!facts.level) {
      // Here the level registers were read, yet nothing was written to VELKOR_CMOS.
      facts.why = DeliveryReason::NoValidLevel;
    } else {
      facts.why = DeliveryReason::LevelRecorded;
    }
  } else if (earlyEnd_) {
    // An early failure explains the delivery only when neither path left its mark; the path keeps
    // its EndedEarly default.
    facts.why = earlyEnd_->why;
    facts.missingPpi = earlyEnd_->ppi;
    facts.failure = earlyEnd_->status;
  }
  return facts;
}

}  // namespace velkor::sim
