// Registration of the notification and what each delivery repeats.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "module/VelkorGuids.h"
#include "sim/model/Guid.h"
#include "sim/model/Scenario.h"
#include "tests/support/RunQueries.h"
#include "tests/support/RunUnderTest.h"

namespace velkor::test {
namespace {

using ::testing::IsEmpty;

// With zero deliveries everything in the trace comes from the entry point itself. It may register
// and send its start message, but must not read a variable, create a HOB or change CMOS; that work
// waits for the trigger.
TEST(Delivery, EntryPointRegistersOneCallbackForTheTriggerAndNothingElse) {
  sim::Scenario s = sim::defaultScenario();
  s.deliveries = 0;
  const sim::RunResult r = run(s);
  const auto registered = sim::eventsOf<sim::NotifyRegistered>(r.trace);
  ASSERT_EQ(registered.size(), 1u);
  EXPECT_EQ(sim::guidName(registered[0].guid), "VelkorTriggerPpiGuid");
  EXPECT_EQ(registered[0].flags, 0x80000020u);
  EXPECT_EQ(r.entryStatus, EFI_SUCCESS);
  EXPECT_THAT(r.velkorHobs, IsEmpty());
  EXPECT_THAT(linesStartingWith(r, "var"), IsEmpty());
  EXPECT_EQ(r.messages, std::vector<std::string>{"[KelOcDebug] VelkorPeiEntryPoint[Start]\n"});
  EXPECT_EQ(r.cmosAfter, r.cmosBefore);
}

// Every installation of the trigger runs the whole policy again.
TEST(Delivery, SecondDeliveryRepeatsTheWholeRun) {
  // Mode 0x00 takes the normal path and 0x20 the defaults path, so the repeat is checked on both.
  for (EFI_BOOT_MODE mode : {0x00u, 0x20u}) {
    SCOPED_TRACE(mode);
    sim::Scenario s = sim::defaultScenario();
    s.bootMode = mode;
    // A run clears bit 4 of 0x13 and writes it only if the bit was set. Starting from 0x10, the
    // first run would write and the second would not.
    s.registers[0x13] = 0x00;  // both runs then find the same registers
    // A run sets bit 4 of 0x11 here, so 0x10 is already the final value and both runs read and
    // write the same byte.
    s.registers[0x11] = 0x10;
    s.deliveries = 2;
    const sim::RunResult r = run(s);
    SCOPED_TRACE(traceText(r));
    ASSERT_EQ(r.notifyStatuses.size(), 2u);
    ASSERT_EQ(r.velkorHobs.size(), 2u);
    // The very same bytes: a HOB's place in the list is not among them.
    EXPECT_EQ(r.velkorHobs[0], r.velkorHobs[1]);
    // The trace of both runs is cut in the middle and the halves compared. The even size is
    // asserted first, since an odd count could not be two equal runs.
    const auto smbus = linesStartingWith(r, "smbus");
    const auto cmos = linesStartingWith(r, "cmos");
    ASSERT_EQ(smbus.size() % 2, 0u);
    const size_t half = smbus.size() / 2;
    EXPECT_EQ(std::vector<std::string>(smbus.begin(), smbus.begin() + static_cast<long>(half)),
              std::vector<std::string>(smbus.begin() + static_cast<long>(half), smbus.end()));
    ASSERT_EQ(cmos.size() % 2, 0u);
    EXPECT_EQ(std::vector<std::string>(cmos.begin(), cmos.begin() + static_cast<long>(cmos.size() / 2)),
              std::vector<std::string>(cmos.begin() + static_cast<long>(cmos.size() / 2), cmos.end()));
    // The first message is the entry point's, sent once for both deliveries, so it is left out
    // before halving.
    const std::vector<std::string> sent(r.messages.begin() + 1, r.messages.end());
    ASSERT_EQ(sent.size() % 2, 0u);
    EXPECT_EQ(std::vector<std::string>(sent.begin(), sent.begin() + static_cast<long>(sent.size() / 2)),
              std::vector<std::string>(sent.begin() + static_cast<long>(sent.size() / 2), sent.end()));
  }
}

}  // namespace
}  // namespace velkor::test
