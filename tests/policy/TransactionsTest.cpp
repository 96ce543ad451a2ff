// The exact platform operations of a run: every SMBus transaction's
// arguments, and the whole trace of the default boot.
#include <gtest/gtest.h>

#include "platform/Smbus2.h"
#include "sim/model/Scenario.h"
#include "tests/support/RunQueries.h"
#include "tests/support/RunUnderTest.h"

namespace velkor::test {
namespace {

// Both paths are run because they issue different transactions: the normal one also reads
// registers 0x10 and 0x00, which the defaults path leaves alone.
TEST(Transactions, EverySmbusCallIsOneByteToTheControllerWithoutPec) {
  sim::Scenario normal = sim::defaultScenario();
  sim::Scenario defaults = sim::defaultScenario();
  defaults.bootMode = 0x04;
  for (const sim::Scenario& s : {normal, defaults}) {
    const sim::RunResult r = run(s);
    const auto transactions = sim::eventsOf<sim::SmbusTransaction>(r.trace);
    // Without this check, a run that made no transactions would pass the loop below untested.
    ASSERT_FALSE(transactions.empty());
    for (const sim::SmbusTransaction& t : transactions) {
      EXPECT_EQ(t.address, 0x1Fu);  // reserved bits clear
      EXPECT_TRUE(t.command == 0x00 || t.command == 0x10 || t.command == 0x11 || t.command == 0x13) << t.command;
      EXPECT_TRUE(t.operation == EfiSmbusReadByte || t.operation == EfiSmbusWriteByte) << t.operation;
      EXPECT_FALSE(t.pec);
      EXPECT_EQ(t.length, 1u);
    }
  }
}

// The order shows how a run unfolds. The entry point only registers a notification and returns;
// the work starts when VelkorTriggerPpiGuid is installed and the callback runs. Registers 0x13 and
// 0x11 are then read and rewritten before 0x10 and 0x00 are read, and the level reaches CMOS last,
// where it is read back for the closing message.
TEST(Transactions, DefaultBootTraceIsExactly) {
  const sim::RunResult r = run(sim::defaultScenario());
  const std::vector<std::string> expected = {
      "ppi   install EFI_PEI_READ_ONLY_VARIABLE2_PPI_GUID",
      "ppi   install EFI_PEI_SMBUS2_PPI_GUID",
      "call  _ModuleEntryPoint",
      "debug \"[KelOcDebug] VelkorPeiEntryPoint[Start]\\n\"",
      "ppi   notify  VelkorTriggerPpiGuid flags=0x80000020 -> EFI_SUCCESS",
      "ret   _ModuleEntryPoint -> EFI_SUCCESS",
      "ppi   install VelkorTriggerPpiGuid",
      "call  notify VelkorTriggerPpiGuid",
      "debug \"[KelOcDebug] VelkorPeiInit[Start]\\n\"",
      "ppi   locate  EFI_PEI_READ_ONLY_VARIABLE2_PPI_GUID instance=0 -> EFI_SUCCESS",
      "debug \"[KelOcDebug] GetVariable MonotonicCounter\\n\"",
      "var   get     \"MonotonicCounter\" CounterVariableGuid size=4 -> EFI_SUCCESS size=4",
      "debug \"[KelOcDebug] GetVariable MonotonicCounter IsFirstBoot = 0.\\n\"",
      "hob   create  type=0x0004 length=0x0048 -> EFI_SUCCESS HOB[1]",
      "mem   set     HOB[1]+0x18 size=40 value=0x00",
      "var   get     \"Setup\" SetupVariableGuid size=1452 -> EFI_SUCCESS size=1452",
      "debug \"[KelOcDebug] GetVariable Setup Data.\\n\"",
      "ppi   locate  EFI_PEI_SMBUS2_PPI_GUID instance=0 -> EFI_SUCCESS",
      "boot  mode    -> 0x00 EFI_SUCCESS",
      "smbus read  a=1f c=13 -> 0x10 EFI_SUCCESS",
      "smbus write a=1f c=13 <- 0x00 EFI_SUCCESS",
      "smbus read  a=1f c=11 -> 0x00 EFI_SUCCESS",
      "smbus write a=1f c=11 <- 0x10 EFI_SUCCESS",
      "smbus read  a=1f c=10 -> 0x0f EFI_SUCCESS",
      "smbus read  a=1f c=00 -> 0x07 EFI_SUCCESS",
      "cmos  write 0xcf <- 0xf7 (+60 delay writes)",
      "cmos  read  0xcf -> 0xf7 (+60 delay writes)",
      "debug \"[KelOcDebug] VelkorPeiInit - End, VELKOR_CMOS = 0xf7\\n\"",
      "ret   notify VelkorTriggerPpiGuid -> EFI_SUCCESS",
  };
  // The whole list is compared, so an added, missing or reordered operation fails, and so does a
  // change in a debug text or in the wording of renderTrace.
  EXPECT_EQ(sim::renderTrace(r.trace), expected);
}

// Mode 0x20 selects the defaults path. The two CMOS writes must come before the first SMBus
// transaction, so the level is already recorded if the bus then fails.
TEST(Transactions, DefaultsPathRecordsTheLevelBeforeTouchingRegisters) {
  sim::Scenario s = sim::defaultScenario();
  s.bootMode = 0x20;
  const sim::RunResult r = run(s);
  std::vector<std::string> tail;
  for (const std::string& line : sim::renderTrace(r.trace)) {
    // PPI, variable, HOB, memory and boot-mode lines are dropped, so they may change without
    // touching this test.
    if (line.starts_with("smbus") || line.starts_with("cmos") || line.starts_with("debug")) tail.push_back(line);
  }
  const std::vector<std::string> expected = {
      "cmos  write 0xcf <- 0x7f (+60 delay writes)",
      "cmos  write 0xee <- 0x90 (+60 delay writes)",
      "smbus read  a=1f c=13 -> 0x10 EFI_SUCCESS",
      "smbus write a=1f c=13 <- 0x00 EFI_SUCCESS",
      "smbus read  a=1f c=11 -> 0x00 EFI_SUCCESS",
      "smbus write a=1f c=11 <- 0x10 EFI_SUCCESS",
      "debug \"[KelOcDebug] VelkorPeiEntryPoint[End]\\n\"",
  };
  // The next line steps back seven entries from the end of tail, which is valid only if tail has
  // at least that many.
  ASSERT_GE(tail.size(), expected.size());
  // Only the end of the filtered list is compared; the debug messages from earlier in the run come
  // before it and are ignored.
  EXPECT_EQ(std::vector<std::string>(tail.end() - static_cast<long>(expected.size()), tail.end()), expected);
}

}  // namespace
}  // namespace velkor::test
