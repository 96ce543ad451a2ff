// Rendering kept event records.
#include "tools/velkor-sim/EventsOutput.h"

#include <filesystem>
#include <iostream>

#include <nlohmann/json.hpp>

#include "formats/FileIo.h"
#include "formats/FormatError.h"
#include "formats/Limits.h"
#include "formats/OutsideText.h"
#include "realcore/FirmwareRun.h"
#include "sim/report/JsonReport.h"
#include "tools/common/ExitCodes.h"
#include "tools/velkor-sim/ReportOutput.h"
#include "tools/velkor-sim/SimCommandLine.h"

namespace velkor::tools::sim {

namespace {

namespace fs = std::filesystem;

// A log the boot left beside the records, where it is a regular file.
fs::path besideIfThere(const fs::path& events, const char* name) {
  // A bare file name such as events.bin has an empty parent_path(), so the log is then looked for
  // in the current directory.
  const fs::path path = events.parent_path() / name;
  // The error_code form makes a missing or unreadable path come back as false rather than as an
  // exception. The code itself is dropped, since an empty path is how the caller learns that there
  // is no log.
  std::error_code error;
  return fs::is_regular_file(path, error) ? path : fs::path();
}

}  // namespace

int printEvents(const std::string& path, bool json) {
  // The records are read here first, bounded, so that a file that is not
  // there or not a file is said as such; the reading below takes them again.
  try {
    // The bytes are thrown away; only the exception counts.
    formats::readFileBounded(path, formats::kMaxFlashImageBytes);
  } catch (const formats::FormatError& e) {
    return refusal(e.what());
  }
  realcore::QemuBoot boot;
  boot.events = path;
  boot.portTrace = besideIfThere(path, "ports.log");
  boot.console = besideIfThere(path, "console.log");
  const realcore::FirmwareOutcome outcome = realcore::outcomeOf(boot, std::nullopt);
  // Without a phase there is nothing to head the trace with, so this is a refusal, worded by the
  // malformed record where there is one. Everything below may dereference the phase because of
  // this return.
  if (!outcome.board.phase) {
    return refusal(path + ": " + (outcome.board.malformed ? *outcome.board.malformed
                                                         : std::string("no event records of the board PEIM (the "
                                                                       "events.bin that --firmware --keep leaves)")));
  }
  std::vector<std::string> problems;
  // A malformed record after the phase was read does not stop the rendering: it becomes a problem,
  // and the trace is still printed.
  if (outcome.board.malformed) problems.push_back(*outcome.board.malformed);
  for (const std::string& e : outcome.board.errors) problems.push_back("the board PEIM: " + e);
  // Records cut short by a malformed one are not also reported as ending early, so one cause gives
  // one line.
  if (!outcome.board.ended && !outcome.board.malformed) problems.push_back("the records end before the board PEIM's report ended");

  if (json) {
    // With no ports.log the default-constructed JSON value leaves "ports" as null, so the key is
    // there in either case.
    nlohmann::ordered_json report = {{"format", velkor::sim::kReportFormat},
                                     {"run", "events"},
                                     {"events", formats::utf8Text(path)},
                                     {"ports", boot.portTrace.empty() ? nlohmann::ordered_json()
                                                                      : nlohmann::ordered_json(boot.portTrace.string())},
                                     {"board_phase", *outcome.board.phase}};
    nlohmann::ordered_json shownProblems = nlohmann::ordered_json::array();
    for (const std::string& p : problems) shownProblems.push_back(formats::utf8Text(p));
    report["problems"] = shownProblems;
    nlohmann::ordered_json trace = nlohmann::ordered_json::array();
    for (const realcore::SeenEntry& entry : outcome.trace) trace.push_back(realcore::seenJson(entry));
    report["trace"] = trace;
    printJson(report);
    // Problems are told in the report only; they do not change the exit code, here or in the text
    // form.
    return tools::kExitDone;
  }
  std::cout << "Events: " << formats::terminalText(path) << "\n  board PEIM ran " << *outcome.board.phase
            << (boot.portTrace.empty() ? ", no port trace beside it" : ", with the port trace beside it") << "\n";
  for (const std::string& p : problems) std::cout << "  PROBLEM: " << formats::terminalText(p) << "\n";
  std::cout << "\nTrace:\n";
  for (const std::string& line : realcore::traceLines(outcome)) std::cout << "  " << formats::terminalText(line) << "\n";
  return tools::kExitDone;
}

}  // namespace velkor::tools::sim
