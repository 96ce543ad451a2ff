// A board scenario in a few lines for a person reading a failure: the boot
// mode, the PPIs, the variables, the registers and CMOS bytes the module
// uses, and the SMBus faults.
#pragma once

#include <string>

#include "sim/model/Scenario.h"

namespace velkor::test {

std::string scenarioSummary(const sim::Scenario& scenario);

}  // namespace velkor::test
