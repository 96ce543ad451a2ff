// Runs on one emulator, one board after another.
#include "emu/frontend/ReusedEmulator.h"

namespace velkor::emu {

ReusedEmulator::ReusedEmulator(ModuleImage image, EmulatorLimits limits, BranchCoverage* coverage)
    : image_(std::move(image)), limits_(limits), coverage_(coverage) {}

ReusedEmulator::~ReusedEmulator() = default;

EmulatedRun ReusedEmulator::run(const sim::Scenario& scenario) {
  if (frontEnd_) {
    // The board goes first, since restart() expects one that has just been reset.
    board_->reset(scenario);
    frontEnd_->restart();
  } else {
    board_ = std::make_unique<sim::Board>(scenario);
    // The front-end works on this board by reference, so the board has to exist before it.
    frontEnd_ = std::make_unique<EmulatedFrontEnd>(*board_, image_, limits_);
    if (coverage_) frontEnd_->recordBranches(*coverage_);
  }
  EmulatedRun run;
  run.result = sim::runScenario(*board_, *frontEnd_);
  // Copied out, because the next restart() drops the measured calls.
  run.stats = frontEnd_->stats();
  return run;
}

}  // namespace velkor::emu
