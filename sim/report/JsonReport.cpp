// Building the run report as JSON.
#include "sim/report/JsonReport.h"

#include "formats/HexText.h"
#include "formats/OutsideText.h"
#include "sim/report/HobJson.h"
#include "sim/report/JsonValues.h"
#include "sim/report/RunExplanation.h"
#include "sim/report/TraceJson.h"
#include "sim/model/WatchedState.h"

namespace velkor::sim {

using formats::utf8Text;

namespace {

// Assembles the JSON report of a run from the gathered RunResult. jsonReport starts from
// reportHead and adds the sections one by one, with helpers for deliveries, watched bytes and
// debugger writes. Each delivery joins the explanation made by explainDeliveries with the raw
// facts it came from, matched by index. Values that were not seen are written as null, so their
// keys stay in place.
const char* debuggerChangeName(DebuggerChange change) {
  switch (change) {
    case DebuggerChange::Register:
      return "register";
    case DebuggerChange::Memory:
      return "memory";
    case DebuggerChange::Cmos:
      return "cmos";
    case DebuggerChange::ControllerRegister:
      return "controller_register";
    case DebuggerChange::SmbusFault:
      break;
  }
  return "smbus_fault";
}

using json = nlohmann::ordered_json;

// Keeps three outcomes apart: a register that was not read is null, a failed read has its status
// and a null byte, and a successful read has both.
json registerJson(const std::optional<RegisterAnswer>& answer) {
  if (!answer) return nullptr;
  return {{"status", statusJson(answer->status)}, {"byte", EFI_ERROR(answer->status) ? json() : json(answer->byte)}};
}

// What the board saw of the delivery, behind its path and reason.
json factsJson(const DeliveryFacts& f) {
  // Made an array explicitly, so a delivery without causes shows [] and not null.
  json causes = json::array();
  for (DeliveryReason cause : f.causes) causes.push_back(reasonKey(cause));
  json bootMode = nullptr;
  if (f.bootMode) {
    // A failed call has no mode to show, so the mode is null beside its status; if no boot mode
    // was recorded, the whole object is null.
    bootMode = {{"mode", EFI_ERROR(f.bootMode->status) ? json() : json(f.bootMode->mode)},
                {"status", statusJson(f.bootMode->status)}};
  }
  return {{"boot_mode", bootMode},
          {"gate_open", f.gateOpen},
          {"level", f.level ? json(*f.level) : json()},
          {"level_registers", {{"high", registerJson(f.levelHigh)}, {"low", registerJson(f.levelLow)}}},
          {"defaults_causes", causes},
          {"missing_ppi", f.missingPpi ? guidJson(*f.missingPpi) : json()},
          {"failure", EFI_ERROR(f.failure) ? statusJson(f.failure) : json()}};
}

json deliveriesJson(const std::vector<DeliveryFacts>& facts) {
  json deliveries = json::array();
  // explainDeliveries returns one entry per fact in the same order, which is what lets facts[i] be
  // paired with explained[i] below.
  const std::vector<DeliveryExplanation> explained = explainDeliveries(facts);
  for (size_t i = 0; i < explained.size(); ++i) {
    const DeliveryExplanation& d = explained[i];
    deliveries.push_back({{"path", pathName(d.path)},
                          {"reason", reasonKey(d.why)},
                          {"explanation", d.reason},
                          {"result", statusJson(d.result)},
                          {"facts", factsJson(facts[i])}});
  }
  return deliveries;
}

template <size_t N>
json watchedJson(const WatchedByte (&watched)[N], const std::array<uint8_t, 256>& before,
                 const std::array<uint8_t, 256>& after) {
  json bytes = json::array();
  for (const WatchedByte& w : watched) {
    // The index is used unchecked, so each entry of a watched table must stay below 256, the size
    // of both arrays.
    bytes.push_back({{"index", w.index}, {"before", before[w.index]}, {"after", after[w.index]}});
  }
  return bytes;
}

}  // namespace

// The scenario's texts go through utf8Text because the JSON library by default throws when it
// serialises a string that is not valid UTF-8.
nlohmann::ordered_json reportHead(const Scenario& scenario, const char* run) {
  return {{"format", kReportFormat},
          {"run", run},
          {"scenario", {{"name", utf8Text(scenario.name)}, {"description", utf8Text(scenario.description)}}}};
}

nlohmann::ordered_json jsonReport(const Scenario& scenario, const RunResult& result) {
  // ordered_json keeps keys in insertion order, so the head comes first and the order of the
  // assignments below is the order in the output.
  json report = reportHead(scenario, "model");
  report["entry_status"] = statusJson(result.entryStatus);
  report["deliveries"] = deliveriesJson(result.deliveries);
  json hobs = json::array();
  // This overload reads the header without a size check; velkorHobsOf has already dropped HOBs
  // shorter than a GUID HOB header.
  for (const auto& hob : result.velkorHobs) hobs.push_back(velkorHobJson(hob));
  report["velkor_hobs"] = hobs;
  report["state"] = {{"cmos", watchedJson(kWatchedCmos, result.cmosBefore, result.cmosAfter)},
                     {"registers", watchedJson(kWatchedRegisters, result.registersBefore, result.registersAfter)}};
  report["trace"] = traceJson(result.trace);
  report["hob_list"] = hobListJson(result.hobList);
  json messages = json::array();
  for (const std::string& m : result.messages) messages.push_back(utf8Text(m));
  report["messages"] = messages;
  report["violations"] = result.violations;
  // The key is left out entirely for a run without debugger changes, so its presence alone tells
  // that the outcome was influenced.
  if (!result.debuggerWrites.empty()) {
    json writes = json::array();
    for (const DebuggerWrite& w : result.debuggerWrites) {
      // The address is null for a register, which is known by its name, and for an SMBus fault,
      // which has no target. For a CMOS byte it is the index: 0xcf appears as 207.
      json write = {{"instruction", w.instruction},
                    {"change", debuggerChangeName(w.change)},
                    {"register", w.reg ? json(utf8Text(*w.reg)) : json(nullptr)},
                    {"address", w.change == DebuggerChange::Register || w.change == DebuggerChange::SmbusFault
                                    ? json(nullptr)
                                    : json(w.address)},
                    {"bytes", formats::hexDigits(w.bytes)}};
      // Only a fault carries a status, so the other kinds of change do not get this key.
      if (w.change == DebuggerChange::SmbusFault) write["status"] = statusJson(w.status);
      writes.push_back(std::move(write));
    }
    report["debugger_writes"] = writes;
  }
  return report;
}

}  // namespace velkor::sim
