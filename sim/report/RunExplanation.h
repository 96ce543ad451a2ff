// Which path each delivery of the notification took and why, in words: the
// facts the board recorded during the run, rendered for the reports.
#pragma once

#include <string>
#include <vector>

#include "sim/model/DeliveryFacts.h"

namespace velkor::sim {

struct DeliveryExplanation {
  DeliveryPath path = DeliveryPath::EndedEarly;
  DeliveryReason why = DeliveryReason::Unexplained;
  std::string reason;  // the sentence, e.g. "boot mode 0x20: recovery boot"
  EFI_STATUS result = EFI_SUCCESS;
};

DeliveryExplanation explainDelivery(const DeliveryFacts& facts);
std::vector<DeliveryExplanation> explainDeliveries(const std::vector<DeliveryFacts>& deliveries);

}  // namespace velkor::sim
