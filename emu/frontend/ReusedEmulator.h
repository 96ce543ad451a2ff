// One emulator that runs scenario after scenario on the firmware image,
// for programs that make many runs: building a guest and translating the
// image's code once instead of once per run, and keeping one board, reset
// to each scenario. Each run still gets a board as a fresh one would be, a
// cleared stack and fresh HOB memory, so it gives what a fresh guest
// would. One per thread; it is not shared.
#pragma once

#include <memory>
#include <optional>

#include "emu/frontend/EmulatedFrontEnd.h"
#include "emu/image/ModuleImage.h"
#include "emu/frontend/RunEmulated.h"

namespace velkor::emu {

class ReusedEmulator {
 public:
  // With `coverage`, every run adds the image's branches to it; it must
  // outlive the emulator.
  explicit ReusedEmulator(ModuleImage image, EmulatorLimits limits = {}, BranchCoverage* coverage = nullptr);
  ~ReusedEmulator();

  // Throws ImageError when the image cannot be placed in the guest.
  EmulatedRun run(const sim::Scenario& scenario);

 private:
  ModuleImage image_;
  EmulatorLimits limits_;
  BranchCoverage* coverage_;
  std::unique_ptr<sim::Board> board_;  // made for the first run, reset for each later one
  std::unique_ptr<EmulatedFrontEnd> frontEnd_;
};

}  // namespace velkor::emu
