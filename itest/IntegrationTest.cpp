// The example scenarios booted in a real PEI core (Debian's OVMF under
// QEMU), the module and the board PEIM dispatched before memory (a-priori
// list; the PE32 and the TE form) and after it (appended), each outcome held
// against the native run of the same scenario, which must keep the
// promises of the policy. The harness's own checks follow: a module that
// never runs, and a board PEIM that never ends the machine, are failures
// that say so, and an image that boots nothing is stopped at the deadline
// for the board PEIM's first sign of life.
#include <gtest/gtest.h>

#include <iterator>

#include "formats/FileIo.h"
#include "formats/Limits.h"
#include "realcore/FirmwareError.h"
#include "realcore/FirmwareReport.h"
#include "realcore/FirmwareRun.h"
#include "realcore/FirmwareTrial.h"
#include "realcore/FlashImage.h"
#include "realcore/NativeComparison.h"
#include "sim/native/Run.h"
#include "sim/scenario/ScenarioJson.h"
#include "tests/support/PolicyPromises.h"
#include "tests/support/ProgramRun.h"
#include "tests/support/ResetPathImage.h"

namespace velkor::realcore {
namespace {

QemuSetup setupFor(const char* image) {
  QemuSetup setup;
  setup.qemu = VELKOR_QEMU;
  setup.flashImage = image;
  setup.vars = readVarsImage(VELKOR_OVMF_VARS);
  return setup;
}

sim::Scenario scenarioNamed(const std::string& name) {
  return sim::loadScenarioFile(std::string(VELKOR_SCENARIO_DIR) + "/" + name + ".json");
}

std::string nativeTraceText(const sim::RunResult& native) {
  std::string out = "Native trace, as the firmware run can show it:\n";
  for (const sim::TraceEntry& entry : comparableNativeTrace(native)) out += "  " + sim::traceLine(entry) + "\n";
  return out;
}

struct FlashImage {
  const char* path;
  Placement placement;
};

const FlashImage kBeforeMemory = {VELKOR_IMAGE_BEFORE_MEMORY, Placement::BeforeMemory};
const FlashImage kTeBeforeMemory = {VELKOR_IMAGE_TE_BEFORE_MEMORY, Placement::BeforeMemory};
const FlashImage kAfterMemory = {VELKOR_IMAGE_AFTER_MEMORY, Placement::AfterMemory};

struct FirmwareCase {
  const char* scenario;
  FlashImage image;
};

void PrintTo(const FirmwareCase& c, std::ostream* out) { *out << c.scenario << " " << phaseOf(c.image.placement); }

class FirmwareAgreesWithNative : public ::testing::TestWithParam<FirmwareCase> {};

TEST_P(FirmwareAgreesWithNative, Scenario) {
  const FirmwareCase& c = GetParam();
  sim::Scenario scenario = scenarioNamed(c.scenario);
  sim::RunResult native = sim::runNative(scenario);
  FirmwareOutcome outcome = runInFirmware(scenario, setupFor(c.image.path), phaseOf(c.image.placement));
  std::vector<std::string> differences = compareWithNative(native, outcome);
  EXPECT_TRUE(differences.empty()) << firmwareReport(scenario, outcome, differences) << nativeTraceText(native);
  // Both runs play one board core, so agreeing says nothing of the core
  // itself: the run they agree on must keep the board's promises too
  // (stated for one delivery).
  if (scenario.deliveries <= 1) {
    for (const std::string& broken : test::brokenPromises(scenario, native)) ADD_FAILURE() << broken;
  }
}

std::string caseName(const ::testing::TestParamInfo<FirmwareCase>& info) {
  std::string name;
  for (const char* c = info.param.scenario; *c != 0; ++c) name += *c == '-' ? '_' : *c;
  return name;
}

// The scenarios of the firmware engineer's list both ways, the others before
// memory, where a boot is quickest. A failing GetBootMode (boot-mode-error)
// cannot be made to happen in a real core.
INSTANTIATE_TEST_SUITE_P(
    BeforeMemory, FirmwareAgreesWithNative,
    ::testing::Values(FirmwareCase{"normal-level-recorded", kBeforeMemory}, FirmwareCase{"gate-closed", kBeforeMemory},
                      FirmwareCase{"first-boot", kBeforeMemory}, FirmwareCase{"recovery-boot", kBeforeMemory},
                      FirmwareCase{"setup-missing", kBeforeMemory}, FirmwareCase{"smbus-ppi-missing", kBeforeMemory},
                      FirmwareCase{"smbus-all-fail", kBeforeMemory},
                      FirmwareCase{"smbus-all-fail-defaults", kBeforeMemory},
                      FirmwareCase{"smbus-read-junk", kBeforeMemory},
                      FirmwareCase{"invalid-level", kBeforeMemory}, FirmwareCase{"second-delivery", kBeforeMemory},
                      // Only before memory is there no firmware variable PPI yet.
                      FirmwareCase{"variable-ppi-missing", kBeforeMemory}),
    caseName);
INSTANTIATE_TEST_SUITE_P(TeBeforeMemory, FirmwareAgreesWithNative,
                         ::testing::Values(FirmwareCase{"normal-level-recorded", kTeBeforeMemory},
                                           FirmwareCase{"first-boot", kTeBeforeMemory}),
                         caseName);
INSTANTIATE_TEST_SUITE_P(
    AfterMemory, FirmwareAgreesWithNative,
    ::testing::Values(FirmwareCase{"normal-level-recorded", kAfterMemory}, FirmwareCase{"gate-closed", kAfterMemory},
                      FirmwareCase{"first-boot", kAfterMemory}, FirmwareCase{"recovery-boot", kAfterMemory},
                      FirmwareCase{"setup-missing", kAfterMemory}, FirmwareCase{"smbus-ppi-missing", kAfterMemory},
                      FirmwareCase{"smbus-all-fail", kAfterMemory}),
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

// The companion fed a board whose gate register differs by one bit: the
// comparison parts at the read of that register, with both events shown.
TEST(FirmwareHarness, ShowsTheEventOfADifferentBoardSideBySide) {
  const sim::Scenario scenario = scenarioNamed("normal-level-recorded");
  sim::Scenario fed = scenario;
  fed.registers[0x13] ^= 0x01;
  const sim::RunResult native = sim::runNative(scenario);
  const FirmwareOutcome outcome = runInFirmware(fed, setupFor(VELKOR_IMAGE_BEFORE_MEMORY), "before memory");
  const std::vector<Difference> differences = differencesFromNative(native, outcome);
  const std::string report = firmwareReport(scenario, outcome, differenceTexts(differences));
  ASSERT_FALSE(differences.empty()) << report;
  const Difference& first = differences.front();
  EXPECT_EQ(first.kind, DifferenceKind::Trace) << report;
  EXPECT_EQ(first.native, "smbus read  a=1f c=13 -> 0x10 EFI_SUCCESS") << report;
  EXPECT_EQ(first.firmware, "smbus read  a=1f c=13 -> 0x11 EFI_SUCCESS") << report;
  ASSERT_TRUE(first.at.has_value());
  EXPECT_EQ(sim::traceLine(comparableNativeTrace(native).at(*first.at - 1)), first.native) << report;
  EXPECT_EQ(first.text, "trace line " + std::to_string(*first.at) +
                            ": native \"smbus read  a=1f c=13 -> 0x10 EFI_SUCCESS\", firmware \"smbus read  a=1f "
                            "c=13 -> 0x11 EFI_SUCCESS\"");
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

// Debian's image with the code its reset vector jumps to made a loop of
// HLT: the reset path starts, as the checks before a boot allow, and
// halts at once, so nothing ever comes of the boot and QEMU idles.
std::vector<std::uint8_t> haltingImage() {
  const std::uint8_t haltLoop[] = {0xF4, 0xEB, 0xFD};  // hlt; jmp back to it
  return test::withResetPathCode(VELKOR_OVMF_CODE, haltLoop);
}

TEST(FirmwareHarness, EndsABootThatMakesNoProgressAtTheFirstSignDeadline) {
  const test::ScratchDirectory scratch;
  TrialOptions options;
  options.code = scratch.file("halting.fd", haltingImage()).string();
  options.vars = VELKOR_OVMF_VARS;
  options.qemu = VELKOR_QEMU;
  options.moduleFfs = VELKOR_MODULE_FFS;
  options.boardFfs = VELKOR_BOARD_FFS;
  options.firstSignDeadline = std::chrono::seconds(2);
  try {
    tryInFirmware(scenarioNamed("gate-closed"), options);
    ADD_FAILURE() << "booted";
  } catch (const FirmwareError& e) {
    EXPECT_EQ(std::string(e.what()).rfind(options.code + ": the boot made no progress: the board PEIM was never "
                                          "dispatched, giving no sign of life within ", 0), 0u)
        << e.what();
  }
}

}  // namespace
}  // namespace velkor::realcore
