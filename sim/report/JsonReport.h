// The report of one run as data, for a program: every trace event, HOB,
// state byte and delivery as typed fields. Its shape is described by
// schema/report.schema.json; `format` changes whenever that shape does.
#pragma once

#include <nlohmann/json.hpp>

#include "sim/native/Run.h"
#include "sim/model/Scenario.h"

namespace velkor::sim {

inline constexpr unsigned kReportFormat = 2;

// The fields every report starts with: format, run ("model" for the board
// model, natively or emulated; "firmware" for a real PEI core) and the
// scenario's name and description.
nlohmann::ordered_json reportHead(const Scenario& scenario, const char* run);

nlohmann::ordered_json jsonReport(const Scenario& scenario, const RunResult& result);

}  // namespace velkor::sim
