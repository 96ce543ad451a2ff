// Runs on one emulator, one board after another.
#include "emu/cpu/ReusedEmulator.h"

namespace velkor::emu {

// Keeps one emulated front-end alive across scenarios: the first run builds it, later runs
// reattach it to a fresh board.
ReusedEmulator::ReusedEmulator(ModuleImage image, EmulatorLimits limits, BranchCoverage* coverage)
    : image_(std::move(image)), limits_(limits), coverage_(coverage) {}

ReusedEmulator::~ReusedEmulator() = default;

EmulatedRun ReusedEmulator::run(const sim::Scenario& scenario) {
  auto board = std::make_unique<sim::Board>(scenario);
  if (frontEnd_) {
    frontEnd_->reattach(*board);
  } else {
    frontEnd_ = std::make_unique<EmulatedFrontEnd>(*board, image_, limits_);
    // Asked for once, when the engine is created, since later runs keep that engine.
    if (coverage_) frontEnd_->recordBranches(*coverage_);
  }
  // Destroys the previous board, so the front-end must have its new one first.
  board_ = std::move(board);
  EmulatedRun run;
  run.result = sim::runScenario(*board_, *frontEnd_);
  run.stats = frontEnd_->stats();
  return run;
}

}  // namespace velkor::emu
