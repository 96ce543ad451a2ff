// Which path a run takes, for each boot-mode answer and first-boot state.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "module/VelkorGuids.h"
#include "sim/model/Scenario.h"
#include "tests/support/HobQueries.h"
#include "tests/support/RunQueries.h"
#include "tests/support/RunUnderTest.h"

namespace velkor::test {
namespace {

using ::testing::IsEmpty;

// A run is recognised by its last debug message. The normal ending also carries the level byte, so
// this text holds only while the scenario's registers give 0xf7.
constexpr const char* kNormalEnd = "[KelOcDebug] VelkorPeiInit - End, VELKOR_CMOS = 0xf7\n";
constexpr const char* kDefaultsEnd = "[KelOcDebug] VelkorPeiEntryPoint[End]\n";

enum class Counter { Present, Missing, TooLong, Warning };

// One row sets three inputs, and defaults is the expected outcome. The test derives its other
// expectations from that one flag.
struct PathCase {
  const char* name;
  EFI_STATUS bootModeStatus;
  EFI_BOOT_MODE bootMode;
  Counter counter;
  bool defaults;
};

// Four things lead to the defaults path here: mode 0x04, mode 0x20, an error from GetBootMode, and
// a counter that is missing or too long. Modes 0x05 and 0x21 differ from two of those by one bit
// and must stay on the normal path, so the modes have to be compared as whole values.
const PathCase kPathCases[] = {
    {"full configuration", EFI_SUCCESS, 0x00, Counter::Present, false},
    {"S3 resume", EFI_SUCCESS, 0x11, Counter::Present, false},
    {"mode 0xff", EFI_SUCCESS, 0xFF, Counter::Present, false},
    {"mode 0x05, next to defaults", EFI_SUCCESS, 0x05, Counter::Present, false},
    {"mode 0x21, next to recovery", EFI_SUCCESS, 0x21, Counter::Present, false},
    {"warning from GetBootMode counts as success", EFI_WARN_UNKNOWN_GLYPH, 0x00, Counter::Present, false},
    {"warning from MonotonicCounter counts as success", EFI_SUCCESS, 0x00, Counter::Warning, false},
    {"boot with default settings", EFI_SUCCESS, 0x04, Counter::Present, true},
    {"recovery", EFI_SUCCESS, 0x20, Counter::Present, true},
    {"GetBootMode fails", EFI_DEVICE_ERROR, 0x00, Counter::Present, true},
    {"GetBootMode fails on a first boot", EFI_NOT_FOUND, 0x00, Counter::Missing, true},
    {"first boot: counter missing", EFI_SUCCESS, 0x00, Counter::Missing, true},
    {"first boot: counter of 8 bytes", EFI_SUCCESS, 0x00, Counter::TooLong, true},
    {"first boot in S3 resume", EFI_SUCCESS, 0x11, Counter::Missing, true},
    {"recovery on a first boot", EFI_SUCCESS, 0x20, Counter::Missing, true},
};

sim::Scenario scenarioFor(const PathCase& c) {
  // The untouched default scenario takes the normal path, so a change of path comes from what the
  // row sets.
  sim::Scenario s = sim::defaultScenario();
  s.bootModeStatus = c.bootModeStatus;
  s.bootMode = c.bootMode;
  switch (c.counter) {
    case Counter::Present:
      break;
    case Counter::Missing:
      s.withoutVariable(u"MonotonicCounter");
      break;
    case Counter::TooLong:
      // The module asks for the counter with room for 4 bytes, so 8 bytes cannot be returned and
      // the boot counts as a first one.
      s.withVariable(u"MonotonicCounter", CounterVariableGuid, std::vector<uint8_t>(8, 1));
      break;
    case Counter::Warning:
      // Only the status changes and the variable stays in place. The pointer is used unchecked, so
      // the default scenario must contain MonotonicCounter.
      s.findVariable(u"MonotonicCounter")->status = EFI_WARN_BUFFER_TOO_SMALL;
      break;
  }
  return s;
}

TEST(PathChoice, FollowsBootModeAndFirstBoot) {
  for (const PathCase& c : kPathCases) {
    SCOPED_TRACE(c.name);
    const sim::RunResult r = run(scenarioFor(c));
    SCOPED_TRACE(traceText(r));
    ASSERT_THAT(r.violations, IsEmpty());
    EXPECT_EQ(lastMessage(r), c.defaults ? kDefaultsEnd : kNormalEnd);
    // Cell 0xEE is written on the defaults path alone; 0x00 is what the normal path leaves there.
    EXPECT_EQ(r.cmosAfter[0xEE], c.defaults ? 0x90 : 0x00);
    EXPECT_EQ(r.cmosAfter[0xCF], c.defaults ? 0x7F : 0xF7);
    ASSERT_EQ(r.velkorHobs.size(), 1u);
    EXPECT_EQ(levelByte(r.velkorHobs[0]), c.defaults ? 0x7F : 0xF7);
    // The defaults path never looks at the level registers.
    const auto smbus = linesStartingWith(r, "smbus");
    // Both paths read and write registers 0x13 and 0x11, which makes 4 transactions. The normal
    // path adds one read of 0x10 and one of 0x00, which makes 6.
    EXPECT_EQ(smbus.size(), c.defaults ? 4u : 6u);
  }
}

TEST(PathChoice, FirstBootIsReportedInMessageFour) {
  sim::Scenario first = sim::defaultScenario();
  first.withoutVariable(u"MonotonicCounter");
  // Index 3 is the fourth message, after the two start messages and the one announcing the read. A
  // new debug message before it would shift the index.
  EXPECT_EQ(run(first).messages.at(3), "[KelOcDebug] GetVariable MonotonicCounter IsFirstBoot = 1.\n");
  EXPECT_EQ(run(sim::defaultScenario()).messages.at(3),
            "[KelOcDebug] GetVariable MonotonicCounter IsFirstBoot = 0.\n");
}

}  // namespace
}  // namespace velkor::test
