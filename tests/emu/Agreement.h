// Whether a run of the native module and a run of the firmware image
// agree, and the evidence when they do not: what differs, and the two
// traces (and HOB lists, when those differ) side by side.
#pragma once

#include <optional>
#include <string>

#include "sim/native/Run.h"

namespace velkor::test {

// Nothing when the runs left the same trace, VelkorHob bytes, CMOS,
// registers, results, debug messages, violations and delivery facts; the
// report otherwise.
std::optional<std::string> disagreement(const sim::RunResult& native, const sim::RunResult& emulated);

}  // namespace velkor::test
