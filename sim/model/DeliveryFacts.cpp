// Recording what one delivery did, and the path it took.
#include "sim/model/DeliveryFacts.h"

#include "module/VelkorGuids.h"
#include "platform/PeiServices.h"
#include "platform/RegisterAccess.h"
#include "platform/Smbus2.h"
#include "sim/model/Guid.h"

namespace velkor::sim {

// Builds the account of one delivery from operations reported as they happen. The event methods
// note answers, possible causes of the defaults path and the first failure that could have ended
// the delivery early; finish then chooses the path from those notes. Notes pile up and are not
// cleared, so one recorder serves one delivery.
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
  // The first answer stands; a repeated one would otherwise add its cause again.
  if (facts_.bootMode) return;
  facts_.bootMode = answer;
  if (EFI_ERROR(answer.status)) {
    causes_.push_back({DeliveryReason::BootModeFailed, answer.status});
  } else if (answer.mode == BOOT_WITH_DEFAULT_SETTINGS) {
    causes_.push_back({DeliveryReason::DefaultSettings, EFI_SUCCESS});
  } else if (answer.mode == BOOT_IN_RECOVERY_MODE) {
    causes_.push_back({DeliveryReason::RecoveryBoot, EFI_SUCCESS});
  }
}

void DeliveryRecorder::variableRead(std::u16string_view name, const EFI_GUID& guid, EFI_STATUS status) {
  if (!EFI_ERROR(status)) return;
  // Name and GUID must both match, so a failed read of the same name under another GUID is no
  // cause.
  if (name == mMonotonicCounterName && sameGuid(guid, CounterVariableGuid)) {
    causes_.push_back({DeliveryReason::FirstBoot, status});
  }
  // The first early end is kept, be it this one or a PPI not found before it.
  if (name == mSetupName && sameGuid(guid, SetupVariableGuid) && !earlyEnd_) {
    earlyEnd_ = EarlyEnd{DeliveryReason::SetupUnreadable, std::nullopt, status};
  }
}

void DeliveryRecorder::ppiLocated(const EFI_GUID& guid, EFI_STATUS status) {
  if (EFI_ERROR(status) && !earlyEnd_) earlyEnd_ = EarlyEnd{DeliveryReason::PpiNotFound, guid, status};
}

void DeliveryRecorder::smbusTransaction(uint32_t operation, uint64_t command, EFI_STATUS status, uint8_t byte) {
  if (operation != EfiSmbusReadByte) return;
  // A failed read is recorded with byte 0, so whatever the caller passed along does not show up as
  // data.
  const RegisterAnswer answer{status, EFI_ERROR(status) ? uint8_t{0} : byte};
  if (command == VELKOR_REGISTER_LEVEL_HIGH) facts_.levelHigh = answer;
  if (command == VELKOR_REGISTER_LEVEL_LOW) facts_.levelLow = answer;
  // The attempt alone counts as an open gate, even if the read failed.
  if (command == VELKOR_REGISTER_LEVEL_HIGH || command == VELKOR_REGISTER_LEVEL_LOW) facts_.gateOpen = true;
}

void DeliveryRecorder::cmosWritten(uint8_t index, uint8_t value) {
  if (index == VELKOR_CMOS) facts_.level = value;
  if (index == VELKOR_DEFAULTS_CMOS) defaultsMarked_ = true;
}

void DeliveryRecorder::cmosRead(uint8_t index) {
  if (index == VELKOR_CMOS) levelReadBack_ = true;
}

DeliveryFacts DeliveryRecorder::finish(EFI_STATUS result) const {
  DeliveryFacts facts = facts_;
  facts.result = result;
  // The order of these tests decides. The defaults mark outranks a level read back, and both
  // outrank a recorded early end, so a failed PPI lookup does not count if the delivery still
  // reached either mark.
  if (defaultsMarked_) {
    facts.path = DeliveryPath::Defaults;
    for (const Cause& c : causes_) facts.causes.push_back(c.why);
    // With BOOT_WITH_DEFAULT_SETTINGS followed by a failed counter read, causes holds
    // DefaultSettings and FirstBoot, while why is DefaultSettings and failure EFI_SUCCESS. With no
    // cause noted, why stays Unexplained.
    if (!causes_.empty()) {
      facts.why = causes_.front().why;
      facts.failure = causes_.front().status;
    }
  } else if (levelReadBack_) {
    facts.path = DeliveryPath::Normal;
    if (!facts.gateOpen) {
      facts.why = DeliveryReason::GateClosed;
    } else if (!facts.level) {
      facts.why = DeliveryReason::NoValidLevel;
    } else {
      facts.why = DeliveryReason::LevelRecorded;
    }
  } else if (earlyEnd_) {
    // The path is left at its initial value, EndedEarly.
    facts.why = earlyEnd_->why;
    facts.missingPpi = earlyEnd_->ppi;
    facts.failure = earlyEnd_->status;
  }
  return facts;
}

}  // namespace velkor::sim
