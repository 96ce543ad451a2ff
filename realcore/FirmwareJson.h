// The report of one firmware run as data, in the form of the model's JSON
// report (sim/report/JsonReport.h): the boot, the trace as the board saw it, the
// VelkorHobs, the registers that changed, and the differences from the
// native run as a list.
#pragma once

#include <vector>

#include <nlohmann/json.hpp>

#include "realcore/FirmwareRun.h"
#include "realcore/NativeComparison.h"
#include "sim/model/Scenario.h"

namespace velkor::realcore {

nlohmann::ordered_json firmwareJsonReport(const sim::Scenario& scenario, const FirmwareOutcome& outcome,
                                          const std::vector<Difference>& differences);

}  // namespace velkor::realcore
