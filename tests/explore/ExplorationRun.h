// The run that the exploration makes of each scenario. The exploration is
// built twice: against the native module alone, and against the native
// module and the emulated firmware image together, where every run also
// checks that the two agree.
#pragma once

#include <optional>
#include <string>

#include "sim/native/Run.h"

namespace velkor::test {

struct ExplorationRun {
  sim::RunResult result;                    // judged against the promises
  std::optional<std::string> disagreement;  // how the image parted from the native module
};

// Called from any of the exploration's threads at once.
ExplorationRun exploreRun(const sim::Scenario& scenario);

}  // namespace velkor::test
