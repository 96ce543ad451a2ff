// One scenario run in the real PEI core: the scenario encoded and handed
// to the board PEIM, one boot, and what the boot showed, with the board
// PEIM's trace lines and the CMOS traffic merged back into one trace in
// the board model's form.
#pragma once

#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "realcore/BoardConsole.h"
#include "realcore/QemuBoot.h"
#include "sim/Scenario.h"
#include "sim/TraceFold.h"

namespace velkor::realcore {

// A line of the board PEIM's own trace (a call it served, a PPI it
// installed, a violation it saw), as it printed it.
struct BoardTraceLine {
  std::string text;
};

// One entry of a firmware run's trace: a line of the board PEIM, or port
// traffic grouped as the model groups it.
using SeenEntry = std::variant<BoardTraceLine, sim::TraceEntry>;

struct FirmwareOutcome {
  QemuBoot boot;
  BoardConsole board;
  // The board PEIM's trace lines from its beginning to its end, with the
  // port traffic between them.
  std::vector<SeenEntry> trace;
  // Why the run is not a complete one (a hang, BDS reached, the board PEIM
  // missing or reporting an error), one line each; empty for a complete run.
  std::vector<std::string> problems;
};

// The trace as lines, the port traffic rendered as the model renders it.
std::vector<std::string> traceLines(const FirmwareOutcome& outcome);

// Boots Scenario with Setup. ExpectedPhase, when given ("before memory" or
// "after memory"), is where the board PEIM must have run. What cannot be
// set up is a FirmwareError; what went wrong in the boot is in problems.
FirmwareOutcome runInFirmware(const sim::Scenario& scenario, const QemuSetup& setup,
                              const std::optional<std::string>& expectedPhase = std::nullopt);

}  // namespace velkor::realcore
