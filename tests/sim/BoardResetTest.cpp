// A board reset to a scenario is the board a fresh one would be: what a
// run on it does to the board, and what the module sees, cannot tell the
// two apart, whatever ran on it before.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "module/VelkorGuids.h"
#include "platform/Hob.h"
#include "platform/Smbus2.h"
#include "sim/native/NativeRunner.h"
#include "sim/native/Run.h"
#include "sim/model/Scenario.h"
#include "tests/support/SameRun.h"

namespace velkor::test {
namespace {

TEST(NativeRunner, EachRunGivesWhatAFreshBoardGivesWhateverRanBefore) {
  const std::vector<NamedScenario> scenarios = boardMarkingScenarios();
  for (const NamedScenario& before : scenarios) {
    for (const NamedScenario& after : scenarios) {
      SCOPED_TRACE(after.name + " after " + before.name);
      sim::NativeRunner runner;
      runner.run(before.scenario);
      expectSameRun(runner.run(after.scenario), sim::runNative(after.scenario));
    }
  }
}

// A front-end that runs nothing and shows the HOB memory at a fixed
// address, so that two boards' HOB bytes compare equal.
struct IdleFrontEnd final : sim::FrontEnd {
  EFI_STATUS callEntryPoint() override { return EFI_SUCCESS; }
  EFI_STATUS callNotification(const sim::NotifyRegistration&, uint64_t) override { return EFI_SUCCESS; }
  uint64_t ppiAddress(sim::BoardPpi) override { return 0x2000; }
  uint64_t hobMemoryBase() override { return 0x100000; }
};

// Operations that change every part of the board, in one order.
void useEveryPart(sim::Board& board) {
  board.installPpi(gEfiPeiSmbus2PpiGuid, 0x2000);
  board.notifyPpi({0x80000020, VelkorTriggerPpiGuid, 0x500, 0x600});
  board.installPpi(VelkorTriggerPpiGuid, 0x2000);
  const sim::CreatedHob hob = board.createHob(EFI_HOB_TYPE_GUID_EXTENSION, 72, true);
  if (hob.offset) std::memset(board.hobMemory().bytes() + *hob.offset + 8, 0x11, 64);
  board.setMem(std::nullopt, 4, 0);
  for (uint8_t reg : {0x10, 0x13, 0x13}) {
    board.smbusExecute({0x1F, reg, EfiSmbusReadByte, false, 1, 0});
    board.smbusExecute({0x1F, reg, EfiSmbusWriteByte, false, 1, 0x77});
  }
  board.portWrite(0x72, 0xCF);
  board.portWrite(0x73, 0x42);
  board.portRead(0x73);
  board.portWrite(0x80, 0x01);
  board.getBootMode(true);
  board.debugText("text\n");
}

TEST(BoardReset, LeavesTheBoardAFreshOneWouldBe) {
  const std::vector<NamedScenario> scenarios = boardMarkingScenarios();
  const sim::Scenario& first = scenarios[1].scenario;
  const sim::Scenario& second = scenarios[2].scenario;
  IdleFrontEnd frontEnd;
  sim::Board reused(first);
  reused.attach(frontEnd);
  useEveryPart(reused);
  reused.reset(second);
  sim::Board fresh(second);
  fresh.attach(frontEnd);

  EXPECT_TRUE(reused.trace().empty());
  EXPECT_TRUE(reused.deliveries().empty());
  EXPECT_EQ(reused.cmos(), fresh.cmos());
  EXPECT_EQ(reused.registers(), fresh.registers());
  EXPECT_EQ(std::memcmp(reused.hobMemory().bytes(), fresh.hobMemory().bytes(), sim::HobMemory::kSize), 0);

  // The same operations then do the same: the fault rules count
  // transactions from the first again, and the CMOS index starts at 0.
  useEveryPart(reused);
  useEveryPart(fresh);
  EXPECT_TRUE(reused.trace() == fresh.trace());
  EXPECT_EQ(reused.deliveries().size(), fresh.deliveries().size());
  EXPECT_EQ(reused.cmos(), fresh.cmos());
  EXPECT_EQ(reused.registers(), fresh.registers());
  EXPECT_EQ(reused.violations(), fresh.violations());
  EXPECT_EQ(std::memcmp(reused.hobMemory().bytes(), fresh.hobMemory().bytes(), sim::HobMemory::kSize), 0);
}

}  // namespace
}  // namespace velkor::test
