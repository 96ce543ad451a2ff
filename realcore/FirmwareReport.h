// The report of one firmware run for a person: where the board PEIM ran
// and how long the boot took, what kept the run from completing, the
// trace, the VelkorHobs, the registers that changed, and how the run
// compares with the native run of the same scenario.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "realcore/FirmwareRun.h"
#include "sim/model/Scenario.h"

namespace velkor::realcore {

// Where the core had the module's image, as the report says it:
// "PE32 shadowed into memory at 0x7eba000, entry point 0x7eba220".
std::string moduleImageText(const std::optional<ModuleImage>& image);

// Differences as compareWithNative gives them.
std::string firmwareReport(const sim::Scenario& scenario, const FirmwareOutcome& outcome,
                           const std::vector<std::string>& differences);

}  // namespace velkor::realcore
