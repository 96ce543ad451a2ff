// Building the firmware run's JSON report.
#include "realcore/FirmwareJson.h"

#include "formats/OutsideText.h"
#include "module/VelkorGuids.h"
#include "sim/report/HobJson.h"
#include "sim/report/JsonReport.h"
#include "sim/report/TraceJson.h"

namespace velkor::realcore {

namespace {

using json = nlohmann::ordered_json;

// Puts the results of a finished firmware run into one JSON object. firmwareJsonReport takes the
// head from sim::reportHead and adds the sections, most of them built by a helper of their own.
// The ordered JSON type keeps keys as inserted, so the order of the assignments is the order in
// the output. A missing phase, module image or register dump becomes null, so its key is still
// there for a reader. Text from the run goes through utf8Text, because the library throws when it
// serialises invalid UTF-8.
const char* bootEndKey(BootEnd end) {
  switch (end) {
    case BootEnd::Exited: return "exited";
    case BootEnd::ReachedBds: return "reached_bds";
    case BootEnd::NoProgress: return "no_progress";
    case BootEnd::Flooded: return "flooded";
    // Falls to the return after the switch, which gives the function a value on every path.
    // Without a default, a compiler can still warn of an unhandled enumerator.
    case BootEnd::TimedOut: break;
  }
  return "timed_out";
}

json moduleImageJson(const std::optional<ModuleImage>& image) {
  if (!image) return nullptr;
  return {{"where", image->shadowed ? "shadowed" : "in place"},
          {"format", image->te ? "TE" : "PE32"},
          {"image_address", image->address},
          {"image_base", image->base},
          {"entry_point", image->entryPoint}};
}

json traceJson(const std::vector<SeenEntry>& trace) {
  json events = json::array();
  for (const SeenEntry& entry : trace) events.push_back(seenJson(entry));
  return events;
}

// The board PEIM shows a VelkorHob's type, length and data bytes; it found
// it by its name, and does not show the header's reserved field.
json hobsJson(const std::vector<SeenHob>& hobs) {
  json out = json::array();
  for (const SeenHob& hob : hobs) {
    // The double braces make an object of one pair; update then adds the HOB's fields after index.
    json seen = {{"index", hob.index}};
    seen.update(sim::velkorHobJson(hob.type, hob.length, std::nullopt, VelkorHobGuid, hob.data));
    out.push_back(seen);
  }
  return out;
}

json registersChangedJson(const sim::Scenario& scenario, const BoardReport& board) {
  // Null says that no registers were reported; an empty array says that they were and none
  // changed.
  if (!board.registers) return nullptr;
  json changed = json::array();
  for (std::size_t r = 0; r < scenario.registers.size(); ++r) {
    // A register 16 that went from 5 to 7 gives index 16, before 5, after 7. The board's array has
    // 256 entries, so the scenario may not have more.
    if ((*board.registers)[r] == scenario.registers[r]) continue;
    changed.push_back({{"index", r}, {"before", scenario.registers[r]}, {"after", (*board.registers)[r]}});
  }
  return changed;
}

// A side's value with any text in it made valid UTF-8: a trace line comes
// from the firmware's console.
json utf8Values(const json& value) {
  return value.is_string() ? json(formats::utf8Text(value.get<std::string>())) : value;
}

// Lists the kinds without two sides to show; a new kind counts as having values unless it is added
// here.
bool hasValues(DifferenceKind kind) {
  return kind != DifferenceKind::Problem && kind != DifferenceKind::Violation && kind != DifferenceKind::NotCalled;
}

json differencesJson(const std::vector<Difference>& differences) {
  json out = json::array();
  for (const Difference& d : differences) {
    json difference = {{"kind", differenceKindKey(d.kind)}, {"text", formats::utf8Text(d.text)}};
    // Unlike the nulls elsewhere, hob and at are left out entirely when unset.
    if (d.hob) difference["hob"] = *d.hob;
    if (d.at) difference["at"] = *d.at;
    if (hasValues(d.kind)) {
      difference["native"] = utf8Values(d.native);
      difference["firmware"] = utf8Values(d.firmware);
    }
    out.push_back(difference);
  }
  return out;
}

}  // namespace

nlohmann::ordered_json firmwareJsonReport(const sim::Scenario& scenario, const FirmwareOutcome& outcome,
                                          const std::vector<Difference>& differences) {
  json report = sim::reportHead(scenario, "firmware");
  json problems = json::array();
  for (const std::string& p : outcome.problems) problems.push_back(formats::utf8Text(p));
  report["firmware"] = {{"board_phase", outcome.board.phase ? json(formats::utf8Text(*outcome.board.phase)) : json()},
                        {"boot_seconds", outcome.boot.seconds},
                        {"boot_end", bootEndKey(outcome.boot.end)},
                        {"module_image", moduleImageJson(outcome.board.moduleImage)},
                        {"debugged", outcome.debugged},
                        {"problems", problems}};
  report["trace"] = traceJson(outcome.trace);
  report["velkor_hobs"] = hobsJson(outcome.board.hobs);
  report["registers_changed"] = registersChangedJson(scenario, outcome.board);
  // Rests on the differences alone; entries in problems do not change it by themselves.
  report["agrees"] = differences.empty();
  report["differences"] = differencesJson(differences);
  return report;
}

}  // namespace velkor::realcore
