// Printing the report of a run, as text or JSON, with the emulator's
// figures of each call when asked.
#pragma once

#include <vector>

#include <nlohmann/json.hpp>

#include "emu/frontend/CallStats.h"
#include "sim/native/Run.h"
#include "sim/model/Scenario.h"

namespace velkor::tools::sim {

// What one run gives the CLI: the board's outcome, and for the firmware
// image what the emulator measured of each call.
struct SimRun {
  velkor::sim::RunResult result;
  std::vector<emu::CallStats> stats;  // empty for the module compiled for the host
};

struct ReportOptions {
  bool json = false;
  bool stats = false;  // the emulator's figures; the run must be emulated
};

// Prints the report on standard output; returns the exit code: 0, or 3
// when the run recorded violations.
int printReport(const velkor::sim::Scenario& scenario, const SimRun& run, ReportOptions options);

// Prints a JSON report on standard output, any text in it that is not
// UTF-8 replaced.
void printJson(const nlohmann::ordered_json& report);

}  // namespace velkor::tools::sim
