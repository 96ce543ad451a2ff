// Which path each delivery of the notification took and why, worked out
// from what the module did to the board (its trace), not from its code.
#pragma once

#include <string>
#include <vector>

#include "sim/Trace.h"

namespace velkor::sim {

struct DeliveryExplanation {
  std::string path;    // "normal", "defaults" or "ended early"
  std::string reason;  // e.g. "GetBootMode reported boot mode 0x20 (recovery)"
  EFI_STATUS result = EFI_SUCCESS;
};

std::vector<DeliveryExplanation> explainDeliveries(const Trace& trace);

}  // namespace velkor::sim
