// Putting the recorded facts of a delivery into words.
#include "sim/RunExplanation.h"

#include "formats/HexText.h"
#include "sim/FrontEnd.h"
#include "sim/Guid.h"
#include "sim/Status.h"

namespace velkor::sim {

using formats::hexByte;

namespace {

// Turns the facts recorded for a delivery into an explanation: path, reason and result pass
// through unchanged, and a sentence is built from them for a person to read. explainDeliveries
// gives one explanation per delivery, in the order of its input. The reason picks the sentence,
// and a mode or level byte that was not recorded is printed as zero.
std::string bootModeSentence(const DeliveryFacts& f, const char* what) {
  return "boot mode " + hexByte(f.bootMode ? f.bootMode->mode : 0) + ": " + what;
}

std::string sentence(const DeliveryFacts& f) {
  switch (f.why) {
    case DeliveryReason::LevelRecorded:
      return "gate open: level " + hexByte(f.level.value_or(0)) + " recorded";
    case DeliveryReason::NoValidLevel:
      return "gate open: no valid level, nothing recorded (the level registers formed " +
             hexByte(f.computedLevel.value_or(0)) + ")";
    case DeliveryReason::GateClosed:
      return "gate closed: level registers not read, nothing recorded";
    case DeliveryReason::BootModeFailed:
      return "GetBootMode failed (" + statusText(f.failure) + ")";
    case DeliveryReason::DefaultSettings:
      return bootModeSentence(f, "boot with default settings");
    case DeliveryReason::RecoveryBoot:
      return bootModeSentence(f, "recovery boot");
    case DeliveryReason::FirstBoot:
      return "first boot: MonotonicCounter could not be read (" + statusText(f.failure) + ")";
    case DeliveryReason::PpiNotFound:
      // missingPpi may be empty, and dereferencing it then would be undefined, so a general phrase
      // takes the place of the name.
      return (f.missingPpi ? guidName(*f.missingPpi) : std::string("a PPI")) + " was not found (" +
             statusText(f.failure) + ")";
    case DeliveryReason::SetupUnreadable:
      return "the Setup variable could not be read (" + statusText(f.failure) + ")";
    case DeliveryReason::Unexplained:
      break;
  }
  // With no reason recorded, the path decides: a delivery on the normal or defaults path gets just
  // "unknown".
  if (f.path != DeliveryPath::EndedEarly) return "unknown";
  // The result tells a call that was cut off from one that came back with a status of its own.
  return f.result == kCallStopped ? "the notification was stopped before choosing a path (see the violations)"
                                 : "the notification returned before choosing a path";
}

}  // namespace

DeliveryExplanation explainDelivery(const DeliveryFacts& facts) {
  return {facts.path, facts.why, sentence(facts), facts.result};
}

std::vector<DeliveryExplanation> explainDeliveries(const std::vector<DeliveryFacts>& deliveries) {
  std::vector<DeliveryExplanation> out;
  for (const DeliveryFacts& d : deliveries) out.push_back(explainDelivery(d));
  return out;
}

}  // namespace velkor::sim
