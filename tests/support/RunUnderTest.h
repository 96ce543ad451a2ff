// The run that the policy tests make of each scenario. The policy suite is
// built twice: against the native module alone, and against the native
// module and the emulated firmware image together, where every run also
// checks that the two agree.
#pragma once

#include "sim/native/Run.h"

namespace velkor::test {

sim::RunResult run(const sim::Scenario& scenario);

}  // namespace velkor::test
