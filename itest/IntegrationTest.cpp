// The example scenarios booted in a real PEI core (Debian's OVMF under
// QEMU), the module and the board PEIM dispatched before memory (a-priori
// list) and after it (appended), each outcome held against the native run
// of the same scenario. The harness's own checks follow: a module that
// never runs, and a board PEIM that never ends the machine, are failures
// that say so.
#include <gtest/gtest.h>

#include "itest/FirmwareError.h"
#include "itest/FirmwareReport.h"
#include "itest/FirmwareRun.h"
#include "itest/FlashImage.h"
#include "itest/NativeComparison.h"
#include "sim/Run.h"
#include "sim/ScenarioJson.h"

namespace velkor::itest {
namespace {

QemuSetup setupFor(const char* image) { return {VELKOR_QEMU, image, VELKOR_OVMF_VARS}; }

const char* imageFor(Placement placement) {
  return placement == Placement::BeforeMemory ? VELKOR_IMAGE_BEFORE_MEMORY : VELKOR_IMAGE_AFTER_MEMORY;
}

sim::Scenario scenarioNamed(const std::string& name) {
  return sim::loadScenarioFile(std::string(VELKOR_SCENARIO_DIR) + "/" + name + ".json");
}

std::string nativeTraceText(const sim::RunResult& native) {
  std::string out = "Native trace, as the firmware run can show it:\n";
  for (const std::string& line : comparableNativeTrace(native)) out += "  " + line + "\n";
  return out;
}

struct FirmwareCase {
  const char* scenario;
  Placement placement;
};

class FirmwareAgreesWithNative : public ::testing::TestWithParam<FirmwareCase> {};

TEST_P(FirmwareAgreesWithNative, Scenario) {
  const FirmwareCase& c = GetParam();
  sim::Scenario scenario = scenarioNamed(c.scenario);
  sim::RunResult native = sim::runNative(scenario);
  FirmwareOutcome outcome = runInFirmware(scenario, setupFor(imageFor(c.placement)), phaseOf(c.placement));
  std::vector<std::string> differences = compareWithNative(native, outcome);
  EXPECT_TRUE(differences.empty()) << firmwareReport(scenario, outcome, differences) << nativeTraceText(native);
}

std::string caseName(const ::testing::TestParamInfo<FirmwareCase>& info) {
  std::string name;
  for (const char* c = info.param.scenario; *c != 0; ++c) name += *c == '-' ? '_' : *c;
  return name;
}

// The scenarios of the firmware engineer's list, both ways. A failing
// GetBootMode (boot-mode-error) cannot be made to happen in a real core.
INSTANTIATE_TEST_SUITE_P(BeforeMemory, FirmwareAgreesWithNative,
                         ::testing::Values(FirmwareCase{"normal-level-recorded", Placement::BeforeMemory},
                                           FirmwareCase{"gate-closed", Placement::BeforeMemory},
                                           FirmwareCase{"first-boot", Placement::BeforeMemory},
                                           FirmwareCase{"recovery-boot", Placement::BeforeMemory},
                                           FirmwareCase{"setup-missing", Placement::BeforeMemory},
                                           FirmwareCase{"smbus-ppi-missing", Placement::BeforeMemory},
                                           FirmwareCase{"smbus-all-fail", Placement::BeforeMemory},
                                           FirmwareCase{"smbus-all-fail-defaults", Placement::BeforeMemory},
                                           FirmwareCase{"invalid-level", Placement::BeforeMemory},
                                           FirmwareCase{"second-delivery", Placement::BeforeMemory},
                                           // Only before memory is there no firmware variable PPI yet.
                                           FirmwareCase{"variable-ppi-missing", Placement::BeforeMemory}),
                         caseName);
INSTANTIATE_TEST_SUITE_P(AfterMemory, FirmwareAgreesWithNative,
                         ::testing::Values(FirmwareCase{"normal-level-recorded", Placement::AfterMemory},
                                           FirmwareCase{"gate-closed", Placement::AfterMemory},
                                           FirmwareCase{"first-boot", Placement::AfterMemory},
                                           FirmwareCase{"recovery-boot", Placement::AfterMemory},
                                           FirmwareCase{"setup-missing", Placement::AfterMemory},
                                           FirmwareCase{"smbus-ppi-missing", Placement::AfterMemory},
                                           FirmwareCase{"smbus-all-fail", Placement::AfterMemory}),
                         caseName);

TEST(FirmwareHarness, NamesAModuleThatNeverRan) {
  sim::Scenario scenario = scenarioNamed("normal-level-recorded");
  FirmwareOutcome outcome = runInFirmware(scenario, setupFor(VELKOR_IMAGE_BOARD_ONLY), "before memory");
  std::vector<std::string> differences = compareWithNative(sim::runNative(scenario), outcome);
  ASSERT_FALSE(differences.empty()) << firmwareReport(scenario, outcome, differences);
  EXPECT_NE(differences.front().find("VelkorPei made no call to the board"), std::string::npos)
      << firmwareReport(scenario, outcome, differences);
}

TEST(FirmwareHarness, NamesABoardPeimThatNeverRan) {
  sim::Scenario scenario = scenarioNamed("normal-level-recorded");
  FirmwareOutcome outcome = runInFirmware(scenario, setupFor(VELKOR_OVMF_CODE));
  std::vector<std::string> differences = compareWithNative(sim::runNative(scenario), outcome);
  ASSERT_FALSE(differences.empty()) << firmwareReport(scenario, outcome, differences);
  EXPECT_NE(differences.front().find("the board PEIM was never dispatched"), std::string::npos)
      << firmwareReport(scenario, outcome, differences);
}

TEST(FirmwareHarness, RefusesWhatARealCoreCannotDo) {
  sim::Scenario scenario = scenarioNamed("boot-mode-error");
  try {
    runInFirmware(scenario, setupFor(VELKOR_IMAGE_BEFORE_MEMORY));
    ADD_FAILURE() << "booted";
  } catch (const FirmwareError& e) {
    EXPECT_NE(std::string(e.what()).find("GetBootMode cannot be made to fail"), std::string::npos) << e.what();
  }
}

}  // namespace
}  // namespace velkor::itest
