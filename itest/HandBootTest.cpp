// velkor-sim --firmware as a user runs it: --keep leaves the flash image,
// the board's scenario and boot.sh, whose QEMU command line boots the same
// again by hand; and a run in which the real core differs exits with 4.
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
  EXPECT_EQ(byHand.exitCode, 0) << byHand.err;  // the board PEIM ended it, as it ended the run
  EXPECT_TRUE(fileText(keep / "events.bin") == firstEvents) << "the boot by hand saw another run";
}

TEST(HandBoot, ARunTheRealCoreDiffersFromExitsWithFour) {
  // Beside a copy of velkor-sim, a module file whose depex waits for a PPI
  // that nothing installs: the real core never dispatches it, and its run
  // lacks every call of the native one.
  ScratchDirectory scratch;
  const fs::path sim = scratch.path() / "velkor-sim";
  fs::copy_file(VELKOR_SIM, sim);
  fs::permissions(sim, fs::perms::owner_exec, fs::perm_options::add);
  fs::copy_file(VELKOR_BOARD_FFS, scratch.path() / "VelkorBoard.ffs");
  std::string depex = "\x02";  // PUSH the GUID that follows, then END
  for (int i = 0; i < 16; ++i) depex += static_cast<char>(0xA0 + i);
  depex += '\x08';
  const ProgramResult pack =
      runProgram({VELKOR_PACK, "ffs", "--guid", "E17A1E13-1BCB-44AD-AAF4-C2FD02FE8AE6", "--image",
                  VELKOR_IMAGE_DIR "/VelkorPei.efi", "--depex", scratch.file("never.depex", depex).string(), "-o",
                  (scratch.path() / "VelkorPei.ffs").string()});
  ASSERT_EQ(pack.exitCode, 0) << pack.err;

  const ProgramResult run =
      runProgram({sim.string(), "--firmware", VELKOR_OVMF_CODE, VELKOR_SCENARIO_DIR "/gate-closed.json"});
  EXPECT_EQ(run.exitCode, 4) << run.err;
  EXPECT_THAT(run.out, HasSubstr("DIFFERS: VelkorPei made no call to the board"));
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
