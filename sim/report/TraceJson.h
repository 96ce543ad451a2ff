// A trace as JSON: one object per entry of the folded trace, with its kind
// ("ppi", "boot", "hob", "mem", "var", "smbus", "cmos", "port", "debug",
// "call", "ret", "violation"), the arguments of that kind as typed fields,
// and the rendered line as "text".
#pragma once

#include <nlohmann/json.hpp>

#include "sim/model/Trace.h"
#include "sim/model/TraceFold.h"

namespace velkor::sim {

nlohmann::ordered_json traceEntryJson(const TraceEntry& entry);
nlohmann::ordered_json traceJson(const Trace& trace);

}  // namespace velkor::sim
