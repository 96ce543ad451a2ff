// A scenario run on the emulated image.
#include "emu/cpu/RunEmulated.h"

namespace velkor::emu {

// Runs one scenario on a board and front-end built for this call alone; a null debugger is
// accepted and leaves the run without one.
EmulatedRun runEmulated(const sim::Scenario& scenario, const ModuleImage& image, EmulatorLimits limits,
                        Debugger* debugger) {
  sim::Board board(scenario);
  EmulatedFrontEnd frontEnd(board, image, limits);
  frontEnd.attachDebugger(debugger);
  EmulatedRun run;
  run.result = sim::runScenario(board, frontEnd);
  run.stats = frontEnd.stats();
  return run;
}

}  // namespace velkor::emu
