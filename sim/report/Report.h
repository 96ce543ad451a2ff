// The report of one run as text for a person (sim/report/JsonReport.h has it as
// data for a program).
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "sim/native/Run.h"
#include "sim/model/Scenario.h"
#include "sim/model/WatchedState.h"

namespace velkor::sim {

std::string textReport(const Scenario& scenario, const RunResult& result);

// Sections of the text report, which the debugger's monitor commands show
// of a run in progress as well: the watched bytes before and after, the
// trace, the HOB list.
std::string watchedLines(std::span<const WatchedByte> watched, const std::array<uint8_t, 256>& before,
                         const std::array<uint8_t, 256>& after);
std::string traceSection(const Trace& trace);
std::string hobListSection(const std::vector<std::string>& hobDump);

}  // namespace velkor::sim
