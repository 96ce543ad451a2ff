// Runs on one board, reset between them.
#include "sim/native/NativeRunner.h"

namespace velkor::sim {

NativeRunner::NativeRunner() : board_(Scenario{}), frontEnd_(board_) {}

RunResult NativeRunner::run(const Scenario& scenario) {
  board_.reset(scenario);
  return runScenario(board_, frontEnd_);
}

}  // namespace velkor::sim
