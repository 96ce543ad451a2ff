// Comparing the native and the emulated run.
#include "tests/emu/Agreement.h"

#include <vector>

#include "sim/report/RunExplanation.h"
#include "tests/emu/SideBySide.h"

namespace velkor::test {

namespace {

// Each delivery's recorded facts, in words.
std::vector<std::string> explained(const sim::RunResult& result) {
  // One line per delivery, in delivery order, so that two runs compare as plain lists of strings
  // and a change of order counts as a difference.
  std::vector<std::string> out;
  for (const sim::DeliveryExplanation& d : sim::explainDeliveries(result.deliveries)) {
    out.push_back(std::string(sim::pathName(d.path)) + ", " + std::string(sim::reasonKey(d.why)) + ": " + d.reason);
  }
  return out;
}

// Goes through every aspect instead of stopping at the first mismatch, so the report names all
// that differ, in the order checked here. The HOB dumps are not among them.
std::vector<std::string> differences(const sim::RunResult& native, const sim::RunResult& emulated) {
  std::vector<std::string> out;
  if (native.trace != emulated.trace) out.push_back("trace");
  if (native.velkorHobs != emulated.velkorHobs) out.push_back("VelkorHob bytes");
  if (native.cmosAfter != emulated.cmosAfter) out.push_back("CMOS");
  if (native.registersAfter != emulated.registersAfter) out.push_back("controller registers");
  if (native.entryStatus != emulated.entryStatus) out.push_back("entry point result");
  if (native.notifyStatuses != emulated.notifyStatuses) out.push_back("notification results");
  if (native.messages != emulated.messages) out.push_back("debug messages");
  if (native.violations != emulated.violations) out.push_back("violations");
  if (explained(native) != explained(emulated)) out.push_back("delivery facts");
  return out;
}

}  // namespace

// An empty list of differences is the only way to agree; the report is built only after that
// check.
std::optional<std::string> disagreement(const sim::RunResult& native, const sim::RunResult& emulated) {
  const std::vector<std::string> differ = differences(native, emulated);
  if (differ.empty()) return std::nullopt;
  std::string what;
  // Puts a comma before each name but the first, as in "trace, CMOS".
  for (const std::string& d : differ) what += (what.empty() ? "" : ", ") + d;
  // Dumps that differ do not make a disagreement by themselves: they are only added as evidence
  // once something else differs, and left out when equal.
  const std::string hobs = native.hobDump == emulated.hobDump
                               ? std::string()
                               : sideBySide("native HOBs", native.hobDump, "image HOBs", emulated.hobDump);
  return "the native module and the firmware image disagree on " + what + "\n" +
         sideBySide("native module", sim::renderTrace(native.trace), "firmware image",
                    sim::renderTrace(emulated.trace)) +
         hobs;
}

}  // namespace velkor::test
