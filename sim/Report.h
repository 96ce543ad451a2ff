// The report of one run as text for a person (sim/JsonReport.h has it as
// data for a program).
#pragma once

#include <string>

#include "sim/Run.h"
#include "sim/Scenario.h"

namespace velkor::sim {

std::string textReport(const Scenario& scenario, const RunResult& result);

}  // namespace velkor::sim
