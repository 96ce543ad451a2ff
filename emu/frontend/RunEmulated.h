// Runs a scenario against the real firmware image, as sim::runNative runs
// it against the module compiled for the host.
#pragma once

#include <vector>

#include "emu/frontend/CallStats.h"
#include "emu/frontend/EmulatedFrontEnd.h"
#include "emu/image/ModuleImage.h"
#include "sim/native/Run.h"

namespace velkor::emu {

struct EmulatedRun {
  sim::RunResult result;
  std::vector<CallStats> stats;  // one per call into the image
};

// Throws ImageError when the image cannot be placed in the guest. A
// debugger, when given, follows the image's instructions, and the run is
// replayed from the start as often as it asks; the result is the last
// run's, with what the debugger wrote into it. The run adds the image's
// branches to `coverage` when given.
EmulatedRun runEmulated(const sim::Scenario& scenario, const ModuleImage& image, EmulatorLimits limits = {},
                        Debugger* debugger = nullptr, BranchCoverage* coverage = nullptr);

}  // namespace velkor::emu
