// The exploration's runs on both front-ends: each scenario runs on the
// module compiled for the host and on the firmware image in the emulator,
// one board and one emulator per thread. The image's result is the one
// judged against the promises.
#include "emu/image/ModuleImage.h"
#include "emu/frontend/ReusedEmulator.h"
#include "sim/native/NativeRunner.h"
#include "tests/emu/Agreement.h"
#include "tests/explore/ExplorationRun.h"
#include "tests/support/BranchRecord.h"

namespace velkor::test {

namespace {

// Loaded once; an image that cannot be loaded fails the first run loudly.
const emu::ModuleImage& shippedImage() {
  static const emu::ModuleImage image = emu::loadModuleImage(VELKOR_IMAGE_EFI, VELKOR_IMAGE_MAP);
  return image;
}

}  // namespace

ExplorationRun exploreRun(const sim::Scenario& scenario) {
  thread_local sim::NativeRunner nativeRunner;
  const sim::RunResult native = nativeRunner.run(scenario);
  thread_local emu::ReusedEmulator emulator(shippedImage(), {}, branchRecord(shippedImage()));
  ExplorationRun run{emulator.run(scenario).result, std::nullopt};
  run.disagreement = disagreement(native, run.result);
  return run;
}

}  // namespace velkor::test
