// The report on standard output.
#include "tools/velkor-sim/ReportOutput.h"

#include <cstdio>
#include <iostream>
#include <string>

#include "sim/report/JsonReport.h"
#include "sim/report/Report.h"
#include "tools/common/ExitCodes.h"

namespace velkor::tools::sim {

namespace {

std::string statsText(const SimRun& run) {
  // Labels are read with the index of the stats, so the two must run in parallel, one label to a
  // call.
  const auto labels = emu::callLabels(run.stats, run.result.deliveries);
  std::string out = "\nEmulator (instructions in the image, peak stack below the caller's arguments):\n";
  for (size_t i = 0; i < run.stats.size(); ++i) {
    const emu::CallStats& s = run.stats[i];
    // snprintf bounds the line to this buffer, whatever the length of the label.
    char line[160];
    // The cast gives the count the type that %llu demands, whatever width the field has. Labels
    // under 34 characters are padded so that the figures line up.
    std::snprintf(line, sizeof line, "  %-34s %8llu instructions  %5u bytes of stack%s\n", labels[i].c_str(),
                  static_cast<unsigned long long>(s.instructions), s.peakStack, s.completed ? "" : "  (stopped)");
    out += line;
  }
  return out;
}

// The same figures as statsText, with "completed" as a boolean where the text adds "(stopped)".
nlohmann::ordered_json statsJson(const SimRun& run) {
  const auto labels = emu::callLabels(run.stats, run.result.deliveries);
  nlohmann::ordered_json calls = nlohmann::ordered_json::array();
  for (size_t i = 0; i < run.stats.size(); ++i) {
    const emu::CallStats& s = run.stats[i];
    calls.push_back({{"call", labels[i]},
                     {"instructions", s.instructions},
                     {"peak_stack_bytes", s.peakStack},
                     {"completed", s.completed}});
  }
  return calls;
}

}  // namespace

int printReport(const velkor::sim::Scenario& scenario, const SimRun& run, ReportOptions options) {
  const velkor::sim::RunResult& result = run.result;
  if (options.json) {
    nlohmann::ordered_json report = velkor::sim::jsonReport(scenario, result);
    // Set after jsonReport has built its keys; ordered_json keeps insertion order, so a new key
    // lands at the end.
    if (options.stats) report["emulator"] = statsJson(run);
    printJson(report);
  } else {
    std::cout << velkor::sim::textReport(scenario, result);
    if (options.stats) std::cout << statsText(run);
  }
  // The exit code depends on the violations alone, not on the form of output.
  return result.violations.empty() ? tools::kExitDone : tools::kExitViolation;
}

void printJson(const nlohmann::ordered_json& report) {
  // The default error handler would throw on text that is not UTF-8, and the report would be lost.
  std::cout << report.dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::replace) << "\n";
}

}  // namespace velkor::tools::sim
