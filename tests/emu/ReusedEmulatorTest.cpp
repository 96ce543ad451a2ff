// An emulator reused from run to run gives each run what a fresh guest and
// a fresh board give, whatever ran on it before: the same effects on the
// board, and the same instructions and stack depth in every call.
#include <gtest/gtest.h>

#include <vector>

#include "emu/frontend/ReusedEmulator.h"
#include "emu/frontend/RunEmulated.h"
#include "emu/image/ModuleImage.h"
#include "tests/support/SameRun.h"

namespace velkor::test {
namespace {

TEST(ReusedEmulator, EachRunGivesWhatAFreshGuestGivesWhateverRanBefore) {
  const emu::ModuleImage image = emu::loadModuleImage(VELKOR_IMAGE_EFI, VELKOR_IMAGE_MAP);
  const std::vector<NamedScenario> scenarios = boardMarkingScenarios();
  for (const NamedScenario& before : scenarios) {
    emu::ReusedEmulator emulator(image);
    emulator.run(before.scenario);
    for (const NamedScenario& after : scenarios) {
      SCOPED_TRACE(after.name + " after " + before.name);
      const emu::EmulatedRun reused = emulator.run(after.scenario);
      const emu::EmulatedRun fresh = emu::runEmulated(after.scenario, image);
      expectSameRun(reused.result, fresh.result);
      ASSERT_EQ(reused.stats.size(), fresh.stats.size());
      for (size_t i = 0; i < fresh.stats.size(); ++i) {
        EXPECT_EQ(reused.stats[i].function, fresh.stats[i].function);
        EXPECT_EQ(reused.stats[i].instructions, fresh.stats[i].instructions);
        EXPECT_EQ(reused.stats[i].peakStack, fresh.stats[i].peakStack);
        EXPECT_EQ(reused.stats[i].completed, fresh.stats[i].completed);
      }
      emulator.run(before.scenario);
    }
  }
}

}  // namespace
}  // namespace velkor::test
