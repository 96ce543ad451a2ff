// Putting the recorded facts of a delivery into words.
#include "sim/report/RunExplanation.h"

#include "formats/HexText.h"
#include "sim/model/FrontEnd.h"
#include "sim/model/Guid.h"
#include "sim/model/Status.h"

namespace velkor::sim {

using formats::hexByte;

namespace {

// Turns the recorded facts of each delivery into a readable sentence. explainDelivery copies the
// path, reason and result and asks the one-argument sentence for the text. That one words the main
// reason first and then appends the other causes, using the three-argument overload for each.
// Values that were not recorded get a fallback, so partly filled facts still give a sentence.
std::string bootModeSentence(const DeliveryFacts& f, const char* what) {
  return "boot mode " + hexByte(f.bootMode ? f.bootMode->mode : 0) + ": " + what;
}

// "register 0x10 read 0x0f", or "register 0x00 failed (EFI_DEVICE_ERROR)".
std::string registerAnswer(uint8_t index, const std::optional<RegisterAnswer>& answer) {
  const std::string named = "register " + hexByte(index);
  // Must be tested before the status, since an answer that was not recorded cannot be
  // dereferenced.
  if (!answer) return named + " not read";
  if (EFI_ERROR(answer->status)) return named + " failed (" + statusText(answer->status) + ")";
  return named + " read " + hexByte(answer->byte);
}

// The sentence of one reason; `failure` is the status behind it, if any.
std::string sentence(const DeliveryFacts& f, DeliveryReason why, EFI_STATUS failure) {
  switch (why) {
    case DeliveryReason::LevelRecorded:
      return "gate open: level " + hexByte(f.level.value_or(0)) + " recorded";
    case DeliveryReason::NoValidLevel:
      // Names both level registers with their answers, so the reader can see whether each was
      // unread, failed or gave an unusable value.
      return "gate open: no valid level, nothing recorded (" + registerAnswer(0x10, f.levelHigh) + ", " +
             registerAnswer(0x00, f.levelLow) + ")";
    case DeliveryReason::GateClosed:
      return "gate closed: level registers not read, nothing recorded";
    case DeliveryReason::BootModeFailed:
      // Uses the passed status and not f.failure, because this reason may be a later cause whose
      // status differs from that of the main one.
      return "GetBootMode failed (" + statusText(failure) + ")";
    case DeliveryReason::DefaultSettings:
      return bootModeSentence(f, "boot with default settings");
    case DeliveryReason::RecoveryBoot:
      return bootModeSentence(f, "recovery boot");
    case DeliveryReason::FirstBoot:
      return "first boot: MonotonicCounter could not be read (" + statusText(failure) + ")";
    case DeliveryReason::PpiNotFound:
      return (f.missingPpi ? guidName(*f.missingPpi) : std::string("a PPI")) + " was not found (" +
             statusText(f.failure) + ")";
    case DeliveryReason::SetupUnreadable:
      return "the Setup variable could not be read (" + statusText(f.failure) + ")";
    case DeliveryReason::Unexplained:
      // Leaves the switch for the wording below, which depends on how the delivery ended.
      break;
  }
  if (f.path != DeliveryPath::EndedEarly) return "unknown";
  // kCallStopped as the result marks a call that was cut short; another result means the function
  // came back by itself.
  return f.result == kCallStopped ? "the notification was stopped before choosing a path (see the violations)"
                                 : "the notification returned before choosing a path";
}

// The first reason's sentence, and the other causes of the defaults path
// after it.
std::string sentence(const DeliveryFacts& f) {
  std::string out = sentence(f, f.why, f.failure);
  // Starts at 1 because the first cause is taken to be f.why, which is already worded above.
  for (size_t i = 1; i < f.causes.size(); ++i) {
    const DeliveryReason also = f.causes[i];
    // f.failure was used for the main reason, so a later GetBootMode failure takes its status from
    // the boot mode record.
    const EFI_STATUS status = also == DeliveryReason::BootModeFailed && f.bootMode ? f.bootMode->status : EFI_SUCCESS;
    // Only the first addition says "also": three causes read as "A; also B; C".
    out += (i == 1 ? "; also " : "; ") + sentence(f, also, status);
  }
  return out;
}

}  // namespace

DeliveryExplanation explainDelivery(const DeliveryFacts& facts) {
  return {facts.path, facts.why, sentence(facts), facts.result};
}

// Keeps the order and the count of the input, and the JSON report relies on this to match
// explanations to facts by index.
std::vector<DeliveryExplanation> explainDeliveries(const std::vector<DeliveryFacts>& deliveries) {
  std::vector<DeliveryExplanation> out;
  for (const DeliveryFacts& d : deliveries) out.push_back(explainDelivery(d));
  return out;
}

}  // namespace velkor::sim
