// velkor-sim --image: the scenario run on the firmware image in the
// emulator, in a child process, so that an abort of the CPU emulation
// library on guest code it cannot translate ends in one line rather than
// taking the tool down.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "sim/model/Scenario.h"
#include "tools/velkor-sim/ReportOutput.h"

namespace velkor::tools::sim {

// Prints the report, or one line on standard error; returns the exit code
// (1 for an image that cannot be run). With GdbPort, serves gdb on that
// port of 127.0.0.1 for the run (1 also for a port it cannot listen on).
int runImage(const velkor::sim::Scenario& scenario, const std::string& imagePath, const std::string& mapPath,
             ReportOptions options, std::optional<uint16_t> gdbPort = std::nullopt);

}  // namespace velkor::tools::sim
