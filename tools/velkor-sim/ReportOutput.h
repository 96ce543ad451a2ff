// Printing the report of a run, as text or JSON, with the emulator's
// figures of each call when asked.
#pragma once

#include <nlohmann/json.hpp>

#include "emu/RunEmulated.h"
#include "sim/Scenario.h"

namespace velkor::simtool {

struct ReportOptions {
  bool json = false;
  bool stats = false;  // the emulator's figures; the run must be emulated
};

// Prints the report on standard output; returns the exit code: 0, or 3
// when the run recorded violations.
int printReport(const sim::Scenario& scenario, const emu::EmulatedRun& run, ReportOptions options);

// Prints a JSON report on standard output, any text in it that is not
// UTF-8 replaced.
void printJson(const nlohmann::ordered_json& report);

}  // namespace velkor::simtool
