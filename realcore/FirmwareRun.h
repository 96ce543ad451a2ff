// One scenario run in the real PEI core: the scenario encoded and handed
// to the board PEIM, one boot, and what the boot showed, with the board
// PEIM's events and the CMOS traffic merged back into one trace of the
// board model's events.
#pragma once

#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "realcore/BoardRecords.h"
#include "realcore/QemuBoot.h"
#include "realcore/SeenTrace.h"
#include "sim/model/Scenario.h"

namespace velkor::realcore {

struct FirmwareOutcome {
  QemuBoot boot;
  BoardReport board;
  // The board PEIM's trace events from its beginning to its end, with the
  // port traffic between them.
  std::vector<SeenEntry> trace;
  std::string console;          // the whole debug console, the firmware's own messages too
  std::string consoleLastLine;  // of the debug console, for a run that stopped
  std::size_t portAccessesCut = 0;  // of the port trace, past kMaxPortAccesses
  // Why the run is not a complete one (a hang, BDS reached, the board PEIM
  // missing or reporting an error), one line each; empty for a complete run.
  std::vector<std::string> problems;
  bool debugged = false;  // the boot ran under gdb, which may have changed it
};

// Text of the guest's or QEMU's quoted in a line: its first line, and of
// that at most 200 bytes, saying how many were left out.
std::string quotedLine(const std::string& text);

// The trace as lines, rendered as the model renders it.
std::vector<std::string> traceLines(const FirmwareOutcome& outcome);

// What a finished boot showed: its event records, port trace and console
// read back and put together. A malformed event stream is one problem.
FirmwareOutcome outcomeOf(const QemuBoot& boot, const std::optional<std::string>& expectedPhase);

// Boots Scenario with Setup. ExpectedPhase, when given ("before memory" or
// "after memory"), is where the board PEIM must have run. What cannot be
// set up is a FirmwareError; what went wrong in the boot is in problems.
FirmwareOutcome runInFirmware(const sim::Scenario& scenario, const QemuSetup& setup,
                              const std::optional<std::string>& expectedPhase = std::nullopt);

}  // namespace velkor::realcore
