// Which path each delivery of the notification took and why, worked out
// from what the module did to the board (its trace), not from its code.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "sim/Trace.h"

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

struct DeliveryExplanation {
  DeliveryPath path = DeliveryPath::EndedEarly;
  DeliveryReason why = DeliveryReason::Unexplained;
  std::string reason;  // the sentence, e.g. "boot mode 0x20: recovery boot"
  EFI_STATUS result = EFI_SUCCESS;
};

std::vector<DeliveryExplanation> explainDeliveries(const Trace& trace);

}  // namespace velkor::sim
