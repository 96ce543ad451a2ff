// The policy suite's runs on both front-ends: each scenario runs on the
// module compiled for the host and on the real firmware image in the
// emulator, and the two must leave the same trace, VelkorHob bytes, CMOS,
// registers, results and debug messages. The native result goes back to
// the test, which then checks the policy as usual.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "emu/FirmwareImage.h"
#include "emu/ImageError.h"
#include "emu/RunEmulated.h"
#include "sim/RunExplanation.h"
#include "tests/emu/SideBySide.h"
#include "tests/support/RunUnderTest.h"

namespace velkor::test {

namespace {

struct ShippedImage {
  std::optional<emu::FirmwareImage> image;
  std::string error;
};

// Loaded once for the whole suite; every run still gets a fresh guest.
const ShippedImage& shippedImage() {
  static const ShippedImage shipped = [] {
    ShippedImage s;
    try {
      s.image = emu::loadFirmwareImage(VELKOR_IMAGE_EFI, VELKOR_IMAGE_MAP);
    } catch (const emu::ImageError& e) {
      s.error = e.what();
    }
    return s;
  }();
  return shipped;
}

// Each delivery's recorded facts, in words.
std::vector<std::string> explained(const sim::RunResult& result) {
  std::vector<std::string> out;
  for (const sim::DeliveryExplanation& d : sim::explainDeliveries(result.deliveries)) {
    out.push_back(std::string(sim::pathName(d.path)) + ", " + std::string(sim::reasonKey(d.why)) + ": " + d.reason);
  }
  return out;
}

std::vector<std::string> disagreements(const sim::RunResult& native, const sim::RunResult& emulated) {
  std::vector<std::string> out;
  if (native.trace != emulated.trace) out.push_back("trace");
  if (native.velkorHobs != emulated.velkorHobs) out.push_back("VelkorHob bytes");
  if (native.cmosAfter != emulated.cmosAfter) out.push_back("CMOS");
  if (native.registersAfter != emulated.registersAfter) out.push_back("controller registers");
  if (native.entryStatus != emulated.entryStatus) out.push_back("entry point result");
  if (native.notifyStatuses != emulated.notifyStatuses) out.push_back("notification results");
  if (native.messages != emulated.messages) out.push_back("debug messages");
  if (native.violations != emulated.violations) out.push_back("violations");
  if (explained(native) != explained(emulated)) out.push_back("delivery facts");
  return out;
}

}  // namespace

sim::RunResult run(const sim::Scenario& scenario) {
  sim::RunResult native = sim::runNative(scenario);
  const ShippedImage& shipped = shippedImage();
  if (!shipped.image) {
    ADD_FAILURE() << "cannot run the firmware image: " << shipped.error;
    return native;
  }
  const sim::RunResult emulated = emu::runEmulated(scenario, *shipped.image).result;
  const std::vector<std::string> differ = disagreements(native, emulated);
  if (!differ.empty()) {
    std::string what;
    for (const std::string& d : differ) what += (what.empty() ? "" : ", ") + d;
    const std::string hobs = native.hobDump == emulated.hobDump
                                 ? std::string()
                                 : sideBySide("native HOBs", native.hobDump, "image HOBs", emulated.hobDump);
    ADD_FAILURE() << "the native module and the firmware image disagree on " << what << "\n"
                  << sideBySide("native module", sim::renderTrace(native.trace), "firmware image",
                                sim::renderTrace(emulated.trace))
                  << hobs;
  }
  return native;
}

}  // namespace velkor::test
