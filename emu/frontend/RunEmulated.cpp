// A scenario run on the emulated image.
#include "emu/frontend/RunEmulated.h"

namespace velkor::emu {

EmulatedRun runEmulated(const sim::Scenario& scenario, const ModuleImage& image, EmulatorLimits limits,
                        Debugger* debugger, BranchCoverage* coverage) {
  sim::Board board(scenario);
  EmulatedFrontEnd frontEnd(board, image, limits);
  frontEnd.attachDebugger(debugger);
  if (coverage) frontEnd.recordBranches(*coverage);
  EmulatedRun run;
  run.result = sim::runScenario(board, frontEnd);
  // A debugger that went back in time ended this run; the replay is a
  // fresh one on the same board and emulator, whose snapshots it may
  // jump to.
  while (debugger != nullptr && debugger->wantsReplay()) {
    board.reset(scenario);
    frontEnd.restart();
    run.result = sim::runScenario(board, frontEnd);
  }
  run.stats = frontEnd.stats();
  if (debugger != nullptr) run.result.debuggerWrites = debugger->writes();
  return run;
}

}  // namespace velkor::emu
