// The promises a firmware engineer relies on from one run of the Velkor
// PEIM, stated on their own: from the board that a scenario describes,
// what the run must do to it and what it must leave alone, judged from the
// trace, the HOBs, CMOS, the registers and the result. The exhaustive
// exploration and the notification fuzzer both judge their runs with it.
#pragma once

#include <string>
#include <vector>

#include "sim/native/Run.h"
#include "sim/model/Scenario.h"

namespace velkor::test {

// One line for each promise that the run of `scenario` broke; empty when it
// kept them all. The scenario delivers the trigger at most once.
std::vector<std::string> brokenPromises(const sim::Scenario& scenario, const sim::RunResult& result);

}  // namespace velkor::test
