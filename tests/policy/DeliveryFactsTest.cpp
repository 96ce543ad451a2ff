// What the board records of each delivery while it runs: the path and why,
// the boot mode it handed out, whether the gate was open and the level
// recorded. The reports are built from these facts alone.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <optional>

#include "module/VelkorGuids.h"
#include "platform/PeiServices.h"
#include "sim/model/Guid.h"
#include "sim/report/RunExplanation.h"
#include "sim/model/Scenario.h"
#include "tests/support/RunQueries.h"
#include "tests/support/RunUnderTest.h"

namespace velkor::test {
namespace {

using ::testing::IsEmpty;

// Runs the module on a scenario and compares the facts the board recorded for the delivery with a
// row of expected values. A row's change edits a fresh default scenario, and the remaining fields
// say what must be recorded. Fields a row leaves out keep the initializers here and are still
// compared, so an omitted level means that none may be recorded. Rows use designated initializers,
// which must follow the order of these fields. A second test varies the number of deliveries
// instead.
struct FactsCase {
  const char* name;
  std::function<void(sim::Scenario&)> change;
  sim::DeliveryPath path;
  sim::DeliveryReason why;
  std::optional<EFI_BOOT_MODE> bootMode = std::nullopt;  // as handed out, when GetBootMode succeeded
  bool gateOpen = false;
  std::optional<uint8_t> level = std::nullopt;
  std::optional<sim::RegisterAnswer> levelHigh = std::nullopt;  // the board's answers to the level registers' reads
  std::optional<sim::RegisterAnswer> levelLow = std::nullopt;
  EFI_STATUS failure = EFI_SUCCESS;
  std::vector<sim::DeliveryReason> causes = {};  // of the defaults path, in the order asked
};

// Shorthand for a read that succeeded; the row with a failing read spells its answer out.
constexpr sim::RegisterAnswer read(uint8_t byte) { return {EFI_SUCCESS, byte}; }

// In the first row the level 0xF7 matches the low nibbles of the two answers, F from 0x0F and 7
// from 0x07. The rows on the defaults path expect level 0x7F and no register answers, and they are
// the ones that list causes.
const FactsCase kFactsCases[] = {
    {.name = "gate open, level recorded",
     .change = [](sim::Scenario&) {},
     .path = sim::DeliveryPath::Normal,
     .why = sim::DeliveryReason::LevelRecorded,
     .bootMode = BOOT_WITH_FULL_CONFIGURATION,
     .gateOpen = true,
     .level = 0xF7,
     .levelHigh = read(0x0F),
     .levelLow = read(0x07)},
    {.name = "gate open, no valid level",
     .change = [](sim::Scenario& s) { s.registers[0x00] = 0x0F; },
     .path = sim::DeliveryPath::Normal,
     .why = sim::DeliveryReason::NoValidLevel,
     .bootMode = BOOT_WITH_FULL_CONFIGURATION,
     .gateOpen = true,
     .levelHigh = read(0x0F),
     .levelLow = read(0x0F)},
    {.name = "gate open, the low level register unreadable and its high nibbles ignored",
     .change =
         [](sim::Scenario& s) {
           // The answer is expected back as the whole byte 0xAD, so the record keeps what the
           // register returned, high nibble included.
           s.registers[0x10] = 0xAD;
           // The junk 0x07 equals the good answer in the first row, so code that ignored the
           // status would still find a valid level. The record must show the error with byte 0,
           // not the junk.
           s.smbusFaults.push_back({sim::SmbusOp::Read, 0x00, std::nullopt, EFI_DEVICE_ERROR, 0x07});
         },
     .path = sim::DeliveryPath::Normal,
     .why = sim::DeliveryReason::NoValidLevel,
     .bootMode = BOOT_WITH_FULL_CONFIGURATION,
     .gateOpen = true,
     .levelHigh = read(0xAD),
     .levelLow = sim::RegisterAnswer{EFI_DEVICE_ERROR, 0}},
    {.name = "gate closed",
     .change = [](sim::Scenario& s) { s.withVariable(u"Setup", SetupVariableGuid, sim::setupData({1, 1, 1, 0})); },
     .path = sim::DeliveryPath::Normal,
     .why = sim::DeliveryReason::GateClosed,
     .bootMode = BOOT_WITH_FULL_CONFIGURATION},
    {.name = "recovery boot",
     .change = [](sim::Scenario& s) { s.bootMode = BOOT_IN_RECOVERY_MODE; },
     .path = sim::DeliveryPath::Defaults,
     .why = sim::DeliveryReason::RecoveryBoot,
     .bootMode = BOOT_IN_RECOVERY_MODE,
     .level = 0x7F,
     .causes = {sim::DeliveryReason::RecoveryBoot}},
    {.name = "boot with default settings",
     .change = [](sim::Scenario& s) { s.bootMode = BOOT_WITH_DEFAULT_SETTINGS; },
     .path = sim::DeliveryPath::Defaults,
     .why = sim::DeliveryReason::DefaultSettings,
     .bootMode = BOOT_WITH_DEFAULT_SETTINGS,
     .level = 0x7F,
     .causes = {sim::DeliveryReason::DefaultSettings}},
    {.name = "boot with default settings on a first boot: both causes, the first asked first",
     .change =
         [](sim::Scenario& s) {
           s.bootMode = BOOT_WITH_DEFAULT_SETTINGS;
           // Gives the run a second cause besides the boot mode. The reason must then be the first
           // entry of causes, and the failure is the EFI_NOT_FOUND that the plain first boot row
           // also expects.
           s.withoutVariable(u"MonotonicCounter");
         },
     .path = sim::DeliveryPath::Defaults,
     .why = sim::DeliveryReason::FirstBoot,
     .bootMode = BOOT_WITH_DEFAULT_SETTINGS,
     .level = 0x7F,
     .failure = EFI_NOT_FOUND,
     .causes = {sim::DeliveryReason::FirstBoot, sim::DeliveryReason::DefaultSettings}},
    {.name = "GetBootMode fails",
     .change = [](sim::Scenario& s) { s.bootModeStatus = EFI_DEVICE_ERROR; },
     .path = sim::DeliveryPath::Defaults,
     .why = sim::DeliveryReason::BootModeFailed,
     .level = 0x7F,
     .failure = EFI_DEVICE_ERROR,
     .causes = {sim::DeliveryReason::BootModeFailed}},
    {.name = "first boot",
     .change = [](sim::Scenario& s) { s.withoutVariable(u"MonotonicCounter"); },
     .path = sim::DeliveryPath::Defaults,
     .why = sim::DeliveryReason::FirstBoot,
     .bootMode = BOOT_WITH_FULL_CONFIGURATION,
     .level = 0x7F,
     .failure = EFI_NOT_FOUND,
     .causes = {sim::DeliveryReason::FirstBoot}},
    {.name = "Setup unreadable",
     .change = [](sim::Scenario& s) { s.findVariable(u"Setup")->status = EFI_DEVICE_ERROR; },
     .path = sim::DeliveryPath::EndedEarly,
     .why = sim::DeliveryReason::SetupUnreadable,
     .failure = EFI_DEVICE_ERROR},
    {.name = "SMBus PPI missing",
     .change = [](sim::Scenario& s) { s.smbusPpi = false; },
     .path = sim::DeliveryPath::EndedEarly,
     .why = sim::DeliveryReason::PpiNotFound,
     .failure = EFI_NOT_FOUND},
};

TEST(DeliveryFacts, TheBoardRecordsPathReasonBootModeGateAndLevel) {
  for (const FactsCase& c : kFactsCases) {
    SCOPED_TRACE(c.name);
    // Made anew for each row, so one row's change cannot reach the next.
    sim::Scenario s = sim::defaultScenario();
    c.change(s);
    const sim::RunResult r = run(s);
    SCOPED_TRACE(traceText(r));
    // Has to be an ASSERT, because the only record is read by index next.
    ASSERT_EQ(r.deliveries.size(), 1u);
    const sim::DeliveryFacts& f = r.deliveries[0];
    SCOPED_TRACE(sim::explainDelivery(f).reason);
    EXPECT_EQ(sim::pathName(f.path), sim::pathName(c.path));
    EXPECT_EQ(sim::reasonKey(f.why), sim::reasonKey(c.why));
    // The record can hold a GetBootMode answer that failed, and its mode then means nothing. Such
    // an answer is treated like a missing one, which is what the row with the failing call expects
    // by leaving bootMode out.
    const bool bootModeHandedOut = f.bootMode && !EFI_ERROR(f.bootMode->status);
    EXPECT_EQ(bootModeHandedOut ? std::optional(f.bootMode->mode) : std::nullopt, c.bootMode);
    EXPECT_EQ(f.gateOpen, c.gateOpen);
    EXPECT_EQ(f.level, c.level);
    EXPECT_EQ(f.levelHigh, c.levelHigh);
    EXPECT_EQ(f.levelLow, c.levelLow);
    EXPECT_EQ(f.causes, c.causes);
    EXPECT_EQ(f.failure, c.failure);
    // Not a column of the table: the recorded result is checked against the one notifyResult takes
    // from the same run.
    EXPECT_EQ(f.result, notifyResult(r));
    // Just this reason is expected to name a PPI; the ASSERT guards the dereference that follows.
    if (c.why == sim::DeliveryReason::PpiNotFound) {
      ASSERT_TRUE(f.missingPpi.has_value());
      EXPECT_EQ(sim::guidName(*f.missingPpi), "EFI_PEI_SMBUS2_PPI_GUID");
    }
  }
}

TEST(DeliveryFacts, EachDeliveryHasItsOwnRecord) {
  sim::Scenario s = sim::defaultScenario();
  s.deliveries = 3;
  const sim::RunResult r = run(s);
  ASSERT_EQ(r.deliveries.size(), 3u);
  for (const sim::DeliveryFacts& f : r.deliveries) EXPECT_EQ(sim::reasonKey(f.why), "level_recorded");
  // The same scenario without a delivery must give an empty list, not a record with default
  // values.
  s.deliveries = 0;
  EXPECT_THAT(run(s).deliveries, IsEmpty());
}

}  // namespace
}  // namespace velkor::test
