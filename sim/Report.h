// The report of one run, as text for a person or as JSON for a program.
#pragma once

#include <string>

#include <nlohmann/json.hpp>

#include "sim/Run.h"
#include "sim/Scenario.h"

namespace velkor::sim {

std::string textReport(const Scenario& scenario, const RunResult& result);
nlohmann::json jsonReport(const Scenario& scenario, const RunResult& result);

}  // namespace velkor::sim
