// The policy suite's runs on both front-ends: each scenario runs on the
// module compiled for the host and on the real firmware image in the
// emulator, and the two must leave the same trace, VelkorHob bytes, CMOS,
// registers, results and debug messages. The native result goes back to
// the test, which then checks the policy as usual.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "emu/image/ModuleImage.h"
#include "emu/image/ImageError.h"
#include "emu/frontend/RunEmulated.h"
#include "tests/emu/Agreement.h"
#include "tests/support/BranchRecord.h"
#include "tests/support/RunUnderTest.h"

namespace velkor::test {

namespace {

struct ShippedImage {
  std::optional<emu::ModuleImage> image;
  std::string error;
};

// Loaded once for the whole suite; every run still gets a fresh guest.
const ShippedImage& shippedImage() {
  static const ShippedImage shipped = [] {
    ShippedImage s;
    try {
      s.image = emu::loadModuleImage(VELKOR_IMAGE_EFI, VELKOR_IMAGE_MAP);
    } catch (const emu::ImageError& e) {
      s.error = e.what();
    }
    return s;
  }();
  return shipped;
}

}  // namespace

sim::RunResult run(const sim::Scenario& scenario) {
  sim::RunResult native = sim::runNative(scenario);
  const ShippedImage& shipped = shippedImage();
  if (!shipped.image) {
    ADD_FAILURE() << "cannot run the firmware image: " << shipped.error;
    return native;
  }
  const sim::RunResult emulated =
      emu::runEmulated(scenario, *shipped.image, {}, nullptr, branchRecord(*shipped.image)).result;
  if (const std::optional<std::string> differ = disagreement(native, emulated)) ADD_FAILURE() << *differ;
  return native;
}

}  // namespace velkor::test
