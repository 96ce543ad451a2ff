// velkor-sim --firmware as a user runs it: --keep leaves the flash image,
// the board's scenario and boot.sh, whose QEMU command line boots the same
// again by hand; and a run the real core cannot agree with exits with 4.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>

#include "tests/support/ProgramRun.h"

namespace velkor::test {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;

TEST(HandBoot, KeepLeavesWhatBootsTheSameByHand) {
  ScratchDirectory scratch;
  const fs::path keep = scratch.path() / "boot";
  const ProgramResult run = runProgram({VELKOR_SIM, "--firmware", VELKOR_OVMF_CODE, "--before-memory", "--keep",
                                        keep.string(), VELKOR_SCENARIO_DIR "/normal-level-recorded.json"});
  ASSERT_EQ(run.exitCode, 0) << run.err << run.out;
  for (const char* name : {"flash.fd", "scenario.bin", "vars.fd", "boot.sh", "events.bin", "ports.log"}) {
    EXPECT_TRUE(fs::is_regular_file(keep / name)) << name;
  }
  EXPECT_NE(fs::status(keep / "boot.sh").permissions() & fs::perms::owner_exec, fs::perms::none);
  const std::string script = fileText(keep / "boot.sh");
  EXPECT_THAT(script, HasSubstr("file=" + (keep / "flash.fd").string()));
  EXPECT_THAT(script, HasSubstr("file=" + (keep / "scenario.bin").string()));

  const std::string firstEvents = fileText(keep / "events.bin");
  ASSERT_FALSE(firstEvents.empty());
  fs::remove(keep / "events.bin");
  const ProgramResult byHand = runProgram({"/bin/sh", (keep / "boot.sh").string()}, {.cpuSeconds = 120});
  EXPECT_TRUE(byHand.exited) << byHand.err;
  EXPECT_TRUE(fileText(keep / "events.bin") == firstEvents) << "the boot by hand saw another run";
}

TEST(HandBoot, ARunTheRealCoreDiffersFromExitsWithFour) {
  // After memory the firmware's own variable PPI is there, which the
  // scenario says is missing: the board reports it and the runs differ.
  const ProgramResult run =
      runProgram({VELKOR_SIM, "--firmware", VELKOR_OVMF_CODE, VELKOR_SCENARIO_DIR "/variable-ppi-missing.json"});
  EXPECT_EQ(run.exitCode, 4) << run.err;
  EXPECT_THAT(run.out, HasSubstr("DIFFERS: "));
}

// An image that holds the module already is refused, saying how to boot it
// as it is, and is booted as it is when the user says so: the module found
// where the image put it.
TEST(HandBoot, AnImageHoldingTheModuleBootsAsItIsWhenAsked) {
  const std::string scenario = VELKOR_SCENARIO_DIR "/first-boot.json";
  const ProgramResult refused = runProgram({VELKOR_SIM, "--firmware", VELKOR_IMAGE_MODULE_ONLY, scenario});
  EXPECT_EQ(refused.exitCode, 1);
  EXPECT_THAT(linesOf(refused.err), ::testing::ElementsAre(::testing::EndsWith(
                                        "is already in the PEI volume; --module-in-image boots the image's own module")));
  const ProgramResult asItIs =
      runProgram({VELKOR_SIM, "--firmware", VELKOR_IMAGE_MODULE_ONLY, "--module-in-image", scenario});
  EXPECT_EQ(asItIs.exitCode, 0) << asItIs.both();
  EXPECT_THAT(asItIs.out, ::testing::ContainsRegex("module image: PE32 shadowed into memory at 0x[0-9a-f]+, entry "
                                                   "point 0x[0-9a-f]+\n"));
}

}  // namespace
}  // namespace velkor::test
