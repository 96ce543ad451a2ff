// What velkor-sim --firmware refuses before QEMU starts, because the boot
// could only end in a difference that says nothing about the module: a
// VARS image that is a CODE image, and a scenario the chosen placement
// cannot reproduce. Each refusal names the option that would do it.
#pragma once

#include <optional>
#include <string>

#include "realcore/FlashImage.h"
#include "sim/model/Scenario.h"

namespace velkor::tools::sim {

// The line saying why the trial cannot be made, or nothing.
std::optional<std::string> firmwareTrialProblem(const velkor::sim::Scenario& scenario, realcore::Placement placement,
                                                const std::string& varsPath);

}  // namespace velkor::tools::sim
