// Comparing two reports.
#include "tools/velkor-sim/ReportComparison.h"

#include <algorithm>
#include <iostream>
#include <map>
#include <vector>

#include <nlohmann/json.hpp>

#include "formats/FileIo.h"
#include "formats/FormatError.h"
#include "formats/HexText.h"
#include "formats/OutsideText.h"
#include "platform/RegisterAccess.h"
#include "sim/report/JsonReport.h"
#include "tools/common/ExitCodes.h"
#include "tools/velkor-sim/ReportOutput.h"
#include "tools/velkor-sim/SimCommandLine.h"

namespace velkor::tools::sim {

namespace {

using Json = nlohmann::ordered_json;

// A report is at most what the largest run prints: 100 deliveries of a few
// hundred events, well under 64 MiB.
constexpr std::uint64_t kMaxReportBytes = 64u << 20;

// Carries a line ready to print for a file that is no report. Its own type lets compareReports
// tell this from the JSON library's exceptions, which there mean a report with fields of the wrong
// kind.
struct ReportError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

struct Side {
  std::string name;  // the path, as the lines say it
  Json report;
};

// The kind is the short word the JSON output gives beside each text; the text output prints the
// text alone.
struct Difference {
  std::string kind;
  std::string text;
};

Json loadReport(const std::string& path) {
  std::vector<std::uint8_t> bytes;
  try {
    bytes = formats::readFileBounded(path, kMaxReportBytes);
  } catch (const formats::FormatError& e) {
    throw ReportError(e.what());
  }
  // The last argument turns exceptions off, so bad JSON comes back as a discarded value, tested on
  // the next line.
  Json report = Json::parse(bytes.begin(), bytes.end(), nullptr, false);
  if (report.is_discarded()) throw ReportError(path + ": not JSON; compare takes two reports of velkor-sim --json");
  // The object test must come first, because value() throws on anything else. A missing format
  // defaults to null, which equals no number. The array test is what lets comparableTrace walk
  // "trace" without asking again.
  if (!report.is_object() || report.value("format", Json()) != velkor::sim::kReportFormat || !report.contains("trace") ||
      !report["trace"].is_array()) {
    throw ReportError(path + ": not a report of this velkor-sim's --json (format " +
                      std::to_string(velkor::sim::kReportFormat) + " with a trace)");
  }
  return report;
}

// The events every kind of run shows, as in the firmware comparison: the
// board's variable and SMBus calls, the port and CMOS traffic, and the
// trigger's installations; not the board PEIM's own PPIs (which say
// "replaced").
bool comparable(const Json& event) {
  // A missing kind reads as an empty string and is not comparable. A kind that is there but is not
  // a string makes value() throw, which compareReports turns into a refusal.
  const std::string kind = event.value("kind", "");
  if (kind == "var" || kind == "smbus" || kind == "port" || kind == "cmos") return true;
  if (kind != "ppi" || event.value("operation", "") != "install" || event.contains("replaced")) return false;
  // The null default covers an event without a guid, and the object test keeps value() from
  // throwing on a guid written in another form.
  const Json guid = event.value("guid", Json());
  return guid.is_object() && guid.value("name", Json()) == "VelkorTriggerPpiGuid";
}

// Comparing JSON values rather than strings means that a missing "run", or one of another kind, is
// simply not a firmware run.
bool isFirmwareRun(const Json& report) { return report.value("run", Json()) == "firmware"; }

// An event as compared: its fields without the line. Held against a
// firmware run, a model's read of the upper CMOS bank is taken as 0xff, as
// the firmware comparison takes it: q35 decodes no upper bank.
struct Event {
  std::string text;
  Json fields;
  // The text is left out, so two events that differ only in wording are equal. An ordered_json
  // object compares its keys in stored order, so equal events need the same fields in the same
  // order.
  bool operator==(const Event& other) const { return fields == other.fields; }
};

// Keeps the comparable events in report order. With floatingUpperCmos set, the values read from
// the upper CMOS bank are overwritten before the comparison; the quoted text stays as the report
// had it.
std::vector<Event> comparableTrace(const Json& report, bool floatingUpperCmos) {
  constexpr unsigned kFloatingBus = 0xFF;
  std::vector<Event> events;
  for (const Json& event : report["trace"]) {
    if (!event.is_object() || !comparable(event) || !event.contains("text") || !event["text"].is_string()) continue;
    Json fields = event;
    fields.erase("text");
    if (floatingUpperCmos) {
      // One upper bank read can show in two forms, as a cmos event and as the port input from the
      // data port just after the index port. Both need the same value put in, or the trace would
      // still differ at one of them.
      const bool upperRead = fields.value("kind", "") == "cmos" && fields.value("operation", "") == "read" &&
                             fields.value("index_port", Json()) == CMOS_UPPER_INDEX_PORT;
      const bool upperIn = fields.value("kind", "") == "port" && fields.value("operation", "") == "in" &&
                           fields.value("port", Json()) == CMOS_UPPER_INDEX_PORT + 1;
      if (upperRead || upperIn) fields["value"] = kFloatingBus;
    }
    events.push_back({event["text"].get<std::string>(), fields});
  }
  return events;
}

// The position may equal the size, which is the case of a trace that ran out first; anything
// greater would read past the end.
std::string quotedOrEnded(const std::vector<Event>& events, std::size_t at) {
  return at == events.size() ? "has ended" : "\"" + events[at].text + "\"";
}

void compareTraces(const Side& a, const Side& b, std::vector<Difference>& out) {
  // The floating value is put in only for a side that is not a firmware run while the other one
  // is. Two firmware runs, or two runs of other kinds, are compared with the values they recorded.
  const bool firstFirmware = isFirmwareRun(a.report), secondFirmware = isFirmwareRun(b.report);
  const std::vector<Event> first = comparableTrace(a.report, secondFirmware && !firstFirmware);
  const std::vector<Event> second = comparableTrace(b.report, firstFirmware && !secondFirmware);
  const auto [x, y] = std::mismatch(first.begin(), first.end(), second.begin(), second.end());
  if (x == first.end() && y == second.end()) return;
  // The index counts comparable events, so the line number is not a position in the report's full
  // trace. Only the first difference is told, since one extra event would shift all that follow.
  const std::size_t at = static_cast<std::size_t>(x - first.begin());
  out.push_back({"trace", "trace line " + std::to_string(at + 1) + ": " + a.name + " " + quotedOrEnded(first, at) +
                              ", " + b.name + " " + quotedOrEnded(second, at)});
}

// Parsed non-negative integers are unsigned and print as hex. Anything else prints as JSON, so an
// absent field shows as null.
std::string hexOf(const Json& value) {
  return value.is_number_unsigned() ? formats::hexByte(value.get<unsigned>()) : value.dump();
}

void compareHobs(const Side& a, const Side& b, std::vector<Difference>& out) {
  const Json first = a.report.value("velkor_hobs", Json::array());
  const Json second = b.report.value("velkor_hobs", Json::array());
  if (!first.is_array() || !second.is_array()) return;
  // HOBs are paired by position, which means little when one list has more than the other, so the
  // count is the only difference told.
  if (first.size() != second.size()) {
    out.push_back({"hob_count", a.name + " has " + std::to_string(first.size()) + " VelkorHob(s), " + b.name + " " +
                                    std::to_string(second.size())});
    return;
  }
  for (std::size_t i = 0; i < first.size(); ++i) {
    const std::string which = "VelkorHob #" + std::to_string(i + 1) + ": ";
    const Json x = first[i].value("header", Json::object());
    const Json y = second[i].value("header", Json::object());
    // With another type or length the data bytes need not mean the same, so the header is told and
    // this pair's bytes are skipped.
    if (x.value("type", Json()) != y.value("type", Json()) || x.value("length", Json()) != y.value("length", Json())) {
      out.push_back({"hob_header", which + "type/length " + hexOf(y.value("type", Json())) + "/" +
                                       hexOf(y.value("length", Json())) + ", " + a.name + " " +
                                       hexOf(x.value("type", Json())) + "/" + hexOf(x.value("length", Json()))});
      continue;
    }
    const std::string dataX = first[i].value("data", "");
    const std::string dataY = second[i].value("data", "");
    // The data is hex text, two characters to a byte. The min() keeps substr from throwing once
    // the shorter text has run out: "0a1b" against "0a" agrees at d = 0, and at d = 2 compares
    // "1b" with an empty string, told as data byte 1.
    for (std::size_t d = 0; d + 1 < std::max(dataX.size(), dataY.size()); d += 2) {
      const std::string byteX = dataX.substr(std::min(d, dataX.size()), 2);
      const std::string byteY = dataY.substr(std::min(d, dataY.size()), 2);
      if (byteX != byteY) {
        out.push_back({"hob_byte", which + "data byte " + std::to_string(d / 2) + " is 0x" + byteY + ", " + a.name +
                                       " 0x" + byteX});
      }
    }
    // The level is a field of its own in the report, apart from "data", so it needs its own
    // comparison. Absent on both sides, it is null on both and agrees.
    if (first[i].value("level", Json()) != second[i].value("level", Json())) {
      out.push_back({"hob_byte", which + "data byte 40 is " + hexOf(second[i].value("level", Json())) + ", " + a.name +
                                     " " + hexOf(first[i].value("level", Json()))});
    }
  }
}

// Index -> value at the end, from the model's state or a firmware run's
// registers that changed.
std::map<unsigned, Json> registersAfter(const Json& report) {
  std::map<unsigned, Json> after;
  Json listed = Json::array();
  if (report.contains("state") && report["state"].is_object()) listed = report["state"].value("registers", Json::array());
  // Where a report has both lists, registers_changed replaces the state's registers; they are not
  // merged.
  if (report.contains("registers_changed") && report["registers_changed"].is_array()) listed = report["registers_changed"];
  for (const Json& r : listed) {
    // Entries without an unsigned index are passed over, and a later entry for the same index
    // overwrites the earlier one.
    if (r.is_object() && r.value("index", Json()).is_number_unsigned()) after[r["index"].get<unsigned>()] = r.value("after", Json());
  }
  return after;
}

void compareRegisters(const Side& a, const Side& b, std::vector<Difference>& out) {
  const std::map<unsigned, Json> first = registersAfter(a.report);
  const std::map<unsigned, Json> second = registersAfter(b.report);
  for (const auto& [index, value] : first) {
    const auto other = second.find(index);
    // A register listed on one side only is no difference: a firmware run lists just those that
    // changed, so absence says nothing of the value. That is also why walking the first map is
    // enough.
    if (other == second.end() || other->second == value) continue;
    out.push_back({"register", "register " + formats::hexByte(index) + " ends as " + hexOf(other->second) + ", " +
                                   a.name + " " + hexOf(value)});
  }
}

// A firmware run's problems and either run's violations come first, as in
// the firmware comparison.
void compareOutcomes(const Side& a, const Side& b, std::vector<Difference>& out) {
  for (const Side* side : {&a, &b}) {
    if (side->report.contains("firmware") && side->report["firmware"].is_object()) {
      for (const Json& p : side->report["firmware"].value("problems", Json::array())) {
        if (p.is_string()) out.push_back({"problem", side->name + ": " + p.get<std::string>()});
      }
    }
  }
  // Only the numbers of violations are compared, not what they say; a report without the list
  // counts as none.
  const std::size_t first = a.report.value("violations", Json::array()).size();
  const std::size_t second = b.report.value("violations", Json::array()).size();
  if (first != second) {
    out.push_back({"violation", a.name + " records " + std::to_string(first) + " violation(s), " + b.name + " " +
                                    std::to_string(second)});
  }
}

}  // namespace

int compareReports(const std::string& first, const std::string& second, bool json) {
  Side a{first, {}}, b{second, {}};
  try {
    // The first file is read first, so when both are bad it is the one named.
    a.report = loadReport(first);
    b.report = loadReport(second);
  } catch (const ReportError& e) {
    return refusal(e.what());
  }
  std::vector<Difference> differences;
  try {
    // The order of these calls is the order of the printed lines. Each appends to the same list,
    // and a later one runs whatever an earlier one found.
    compareOutcomes(a, b, differences);
    compareTraces(a, b, differences);
    compareHobs(a, b, differences);
    compareRegisters(a, b, differences);
  } catch (const nlohmann::json::exception&) {
    return refusal(first + ", " + second + ": a report whose fields are not of the kinds velkor-sim writes");
  }
  if (json) {
    Json report = {{"format", velkor::sim::kReportFormat}, {"run", "compare"}, {"reports", {first, second}}, {"agrees", differences.empty()}};
    Json listed = Json::array();
    for (const Difference& d : differences) listed.push_back({{"kind", d.kind}, {"text", formats::utf8Text(d.text)}});
    report["differences"] = listed;
    printJson(report);
  } else {
    // The second report is the one judged and the first the reference, so the second is named
    // first here. The line stays open until it is known whether "agrees" ends it.
    std::cout << formats::terminalText(second) << " against " << formats::terminalText(first) << ":";
    if (differences.empty()) std::cout << " agrees\n";
    else std::cout << "\n";
    for (const Difference& d : differences) std::cout << "  DIFFERS: " << formats::terminalText(d.text) << "\n";
  }
  return differences.empty() ? tools::kExitDone : tools::kExitDiffers;
}

}  // namespace velkor::tools::sim
