// How a run ends when a PPI, a variable, the boot mode, CreateHob or the
// SMBus fails: its result, what it created, and what it never touched.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>

#include "formats/HexText.h"
#include "module/VelkorGuids.h"
#include "sim/model/HobMemory.h"
#include "sim/model/Scenario.h"
#include "tests/support/HobQueries.h"
#include "tests/support/RunQueries.h"
#include "tests/support/RunUnderTest.h"

namespace velkor::test {
namespace {

using ::testing::IsEmpty;

// The rows are filled in by position, so the order of these fields matters.
struct EarlyEndCase {
  const char* name;
  std::function<void(sim::Scenario&)> change;
  EFI_STATUS result;
  // Tells how far the run got: 1 when the variable PPI is missing, 3 when Setup cannot be read, 4
  // when the SMBus PPI is missing.
  size_t messages;  // how many of messages 2.. were sent by the notification
  // False only for the missing variable PPI, because the HOB is created after that PPI is found
  // and before Setup is read.
  bool hobCreated;
};

// Together the rows fix the order of the steps: variable PPI, HOB, Setup, SMBus PPI. Moving one of
// them changes a message count or whether a HOB is left behind.
const EarlyEndCase kEarlyEnds[] = {
    {"variable PPI missing", [](sim::Scenario& s) { s.variablePpi = false; }, EFI_NOT_FOUND, 1, false},
    {"Setup missing", [](sim::Scenario& s) { s.withoutVariable(u"Setup"); }, EFI_NOT_FOUND, 3, true},
    {"Setup missing on a first boot",
     [](sim::Scenario& s) {
       // A first boot would normally lead to the defaults path, but Setup is needed before that
       // choice. The run ends with EFI_NOT_FOUND and no default level is recorded.
       s.withoutVariable(u"Setup");
       s.withoutVariable(u"MonotonicCounter");
     },
     EFI_NOT_FOUND, 3, true},
    {"Setup longer than 1452 bytes",
     [](sim::Scenario& s) { s.withVariable(u"Setup", SetupVariableGuid, sim::setupData({1, 1, 1, 1}, 1453)); },
     EFI_BUFFER_TOO_SMALL, 3, true},
    {"Setup unreadable", [](sim::Scenario& s) { s.findVariable(u"Setup")->status = EFI_DEVICE_ERROR; },
     EFI_DEVICE_ERROR, 3, true},
    {"Setup under another vendor GUID",
     [](sim::Scenario& s) { s.withVariable(u"Setup", CounterVariableGuid, sim::setupData({1, 1, 1, 1})); },
     EFI_NOT_FOUND, 3, true},
    {"SMBus PPI missing", [](sim::Scenario& s) { s.smbusPpi = false; }, EFI_NOT_FOUND, 4, true},
    {"SMBus PPI missing on a recovery boot",
     [](sim::Scenario& s) {
       // The recovery mode makes no difference here, since the run ends before the boot mode has
       // any say.
       s.smbusPpi = false;
       s.bootMode = 0x20;
     },
     EFI_NOT_FOUND, 4, true},
};

TEST(Failure, EarlyEndsTouchNoRegisterAndNoCmos) {
  for (const EarlyEndCase& c : kEarlyEnds) {
    SCOPED_TRACE(c.name);
    sim::Scenario s = sim::defaultScenario();
    c.change(s);
    const sim::RunResult r = run(s);
    SCOPED_TRACE(traceText(r));
    EXPECT_THAT(r.violations, IsEmpty());
    EXPECT_EQ(notifyResult(r), c.result);
    EXPECT_EQ(r.messages.size(), 1 + c.messages);  // the entry point's message first
    EXPECT_THAT(linesStartingWith(r, "smbus"), IsEmpty());
    EXPECT_THAT(linesStartingWith(r, "cmos"), IsEmpty());
    EXPECT_THAT(linesStartingWith(r, "port"), IsEmpty());
    // The boot mode must not show up in the trace either: it comes into play only once both PPIs
    // and Setup are in hand.
    EXPECT_THAT(linesStartingWith(r, "boot"), IsEmpty());
    EXPECT_EQ(r.cmosAfter, r.cmosBefore);
    EXPECT_EQ(r.registersAfter, r.registersBefore);
    ASSERT_EQ(r.velkorHobs.size(), c.hobCreated ? 1u : 0u);
    // The HOB stays in the list after an early end. Its 40 bytes are already zeroed, but its level
    // byte still holds the fill, so a reader finds no level there.
    if (c.hobCreated) {
      EXPECT_EQ(zeroedBytes(r.velkorHobs[0]), std::vector<uint8_t>(40, 0));
      EXPECT_EQ(levelByte(r.velkorHobs[0]), sim::kHobFill);
    }
  }
}

// On the defaults path the level 0x7F and CMOS 0xEE do not depend on the SMBus, so they are in
// place even though the run returns an error. Each failed read also cancels the write that would
// have used its byte, which leaves two reads and no write.
TEST(Failure, EverySmbusTransactionFailingOnTheDefaultsPath) {
  sim::Scenario s = sim::defaultScenario();
  s.bootMode = 0x04;
  // With the register left empty the rule applies to every register, and SmbusOp::Any covers reads
  // and writes.
  s.smbusFaults.push_back({sim::SmbusOp::Any, std::nullopt, std::nullopt, EFI_DEVICE_ERROR});
  const sim::RunResult r = run(s);
  SCOPED_TRACE(traceText(r));
  EXPECT_EQ(notifyResult(r), EFI_DEVICE_ERROR);
  // The at() call throws if there is no HOB, so the test fails cleanly instead of reading past an
  // empty list.
  EXPECT_EQ(levelByte(r.velkorHobs.at(0)), 0x7F);
  EXPECT_EQ(r.cmosAfter[0xCF], 0x7F);
  EXPECT_EQ(r.cmosAfter[0xEE], 0x90);
  EXPECT_EQ(r.registersAfter, r.registersBefore);
  EXPECT_EQ(linesStartingWith(r, "smbus"),
            (std::vector<std::string>{"smbus read  a=1f c=13 -> EFI_DEVICE_ERROR",
                                      "smbus read  a=1f c=11 -> EFI_DEVICE_ERROR"}));
  EXPECT_EQ(lastMessage(r), "[KelOcDebug] VelkorPeiEntryPoint[End]\n");
}

// The same fault as on the defaults path, but the normal path does not pass SMBus errors on: it
// returns EFI_SUCCESS and still sends its closing message.
TEST(Failure, EverySmbusTransactionFailingOnTheNormalPath) {
  sim::Scenario s = sim::defaultScenario();
  // Four bits of 0x3C are clear, so it cannot be mistaken for a recorded level; it must survive
  // the run and appear in the closing message.
  s.cmos[0xCF] = 0x3C;
  s.smbusFaults.push_back({sim::SmbusOp::Any, std::nullopt, std::nullopt, EFI_TIMEOUT});
  const sim::RunResult r = run(s);
  SCOPED_TRACE(traceText(r));
  EXPECT_EQ(notifyResult(r), EFI_SUCCESS);
  EXPECT_EQ(r.registersAfter, r.registersBefore);
  EXPECT_EQ(levelByte(r.velkorHobs.at(0)), sim::kHobFill);
  EXPECT_EQ(r.cmosAfter[0xCF], 0x3C);
  EXPECT_EQ(linesStartingWith(r, "smbus write"), std::vector<std::string>{});
  // The four reads are of 0x13, 0x11, 0x10 and 0x00: one failure does not keep the next register
  // from being tried.
  EXPECT_EQ(linesStartingWith(r, "smbus read").size(), 4u);
  EXPECT_EQ(lastMessage(r), "[KelOcDebug] VelkorPeiInit - End, VELKOR_CMOS = 0x3c\n");
}

// One fault rule, the boot mode that picks the path, and the whole outcome expected from it.
struct RegisterFaultCase {
  const char* name;
  sim::SmbusFault fault;
  EFI_BOOT_MODE bootMode;
  EFI_STATUS result;
  // Every SMBus line in order, not a selection, so an unexpected retry or a write after a failed
  // read fails the case.
  std::vector<std::string> smbus;
  uint8_t cmosCf;  // afterwards; it starts as 0x00, which is no level
};

// The default board holds 0x10 = 0x0f and 0x00 = 0x07, the level 0xf7. The
// junk a failed read leaves is chosen so that using it would show: a
// nibble completing 0xf7, or bit 4 flipped where a write would follow.
TEST(Failure, SingleRegisterFaults) {
  // A level register that cannot be read counts as nibble 0. Without 0x10 the board forms 0x07,
  // with five bits clear, and without 0x00 it forms 0xF0, with four, so neither is recorded. Using
  // the junk 0x0F or 0x07 would have completed 0xF7. Faults on 0x13 or 0x11 do not stop the level
  // from being recorded. Only the defaults path returns a bad status, that of its 0x11 read;
  // failed writes are ignored on both paths.
  const RegisterFaultCase cases[] = {
      {"read of 0x10 fails: level has no high nibble",
       {sim::SmbusOp::Read, 0x10, std::nullopt, EFI_DEVICE_ERROR}, 0x00, EFI_SUCCESS,
       {"smbus read  a=1f c=13 -> 0x10 EFI_SUCCESS", "smbus write a=1f c=13 <- 0x00 EFI_SUCCESS",
        "smbus read  a=1f c=11 -> 0x00 EFI_SUCCESS", "smbus write a=1f c=11 <- 0x10 EFI_SUCCESS",
        "smbus read  a=1f c=10 -> EFI_DEVICE_ERROR", "smbus read  a=1f c=00 -> 0x07 EFI_SUCCESS"},
       0x00},
      {"read of 0x13 fails: 0x13 not written, the rest goes on",
       {sim::SmbusOp::Read, 0x13, std::nullopt, EFI_DEVICE_ERROR}, 0x00, EFI_SUCCESS,
       {"smbus read  a=1f c=13 -> EFI_DEVICE_ERROR", "smbus read  a=1f c=11 -> 0x00 EFI_SUCCESS",
        "smbus write a=1f c=11 <- 0x10 EFI_SUCCESS", "smbus read  a=1f c=10 -> 0x0f EFI_SUCCESS",
        "smbus read  a=1f c=00 -> 0x07 EFI_SUCCESS"},
       0xF7},
      {"failed writes are ignored", {sim::SmbusOp::Write, std::nullopt, std::nullopt, EFI_DEVICE_ERROR}, 0x00,
       EFI_SUCCESS,
       {"smbus read  a=1f c=13 -> 0x10 EFI_SUCCESS", "smbus write a=1f c=13 <- 0x00 EFI_DEVICE_ERROR",
        "smbus read  a=1f c=11 -> 0x00 EFI_SUCCESS", "smbus write a=1f c=11 <- 0x10 EFI_DEVICE_ERROR",
        "smbus read  a=1f c=10 -> 0x0f EFI_SUCCESS", "smbus read  a=1f c=00 -> 0x07 EFI_SUCCESS"},
       0xF7},
      {"defaults path returns the status of the 0x11 read",
       {sim::SmbusOp::Read, 0x11, std::nullopt, EFI_NOT_READY}, 0x20, EFI_NOT_READY,
       {"smbus read  a=1f c=13 -> 0x10 EFI_SUCCESS", "smbus write a=1f c=13 <- 0x00 EFI_SUCCESS",
        "smbus read  a=1f c=11 -> EFI_NOT_READY"},
       0x7F},
      {"defaults path ignores a failed 0x11 write",
       {sim::SmbusOp::Write, 0x11, std::nullopt, EFI_DEVICE_ERROR}, 0x20, EFI_SUCCESS,
       {"smbus read  a=1f c=13 -> 0x10 EFI_SUCCESS", "smbus write a=1f c=13 <- 0x00 EFI_SUCCESS",
        "smbus read  a=1f c=11 -> 0x00 EFI_SUCCESS", "smbus write a=1f c=11 <- 0x10 EFI_DEVICE_ERROR"},
       0x7F},
      {"read of 0x10 fails leaving 0x0f: its nibble is still 0, nothing recorded",
       {sim::SmbusOp::Read, 0x10, std::nullopt, EFI_DEVICE_ERROR, 0x0F}, 0x00, EFI_SUCCESS,
       {"smbus read  a=1f c=13 -> 0x10 EFI_SUCCESS", "smbus write a=1f c=13 <- 0x00 EFI_SUCCESS",
        "smbus read  a=1f c=11 -> 0x00 EFI_SUCCESS", "smbus write a=1f c=11 <- 0x10 EFI_SUCCESS",
        "smbus read  a=1f c=10 -> EFI_DEVICE_ERROR, junk 0x0f", "smbus read  a=1f c=00 -> 0x07 EFI_SUCCESS"},
       0x00},
      {"read of 0x00 fails leaving 0x07: its nibble is still 0, nothing recorded",
       {sim::SmbusOp::Read, 0x00, std::nullopt, EFI_TIMEOUT, 0x07}, 0x00, EFI_SUCCESS,
       {"smbus read  a=1f c=13 -> 0x10 EFI_SUCCESS", "smbus write a=1f c=13 <- 0x00 EFI_SUCCESS",
        "smbus read  a=1f c=11 -> 0x00 EFI_SUCCESS", "smbus write a=1f c=11 <- 0x10 EFI_SUCCESS",
        "smbus read  a=1f c=10 -> 0x0f EFI_SUCCESS", "smbus read  a=1f c=00 -> EFI_TIMEOUT, junk 0x07"},
       0x00},
      {"read of 0x11 fails leaving 0xb5: 0x11 not written",
       {sim::SmbusOp::Read, 0x11, std::nullopt, EFI_DEVICE_ERROR, 0xB5}, 0x00, EFI_SUCCESS,
       {"smbus read  a=1f c=13 -> 0x10 EFI_SUCCESS", "smbus write a=1f c=13 <- 0x00 EFI_SUCCESS",
        "smbus read  a=1f c=11 -> EFI_DEVICE_ERROR, junk 0xb5", "smbus read  a=1f c=10 -> 0x0f EFI_SUCCESS",
        "smbus read  a=1f c=00 -> 0x07 EFI_SUCCESS"},
       0xF7},
      {"defaults path: read of 0x11 fails leaving 0xa5: not written, its status returned",
       {sim::SmbusOp::Read, 0x11, std::nullopt, EFI_NOT_READY, 0xA5}, 0x20, EFI_NOT_READY,
       {"smbus read  a=1f c=13 -> 0x10 EFI_SUCCESS", "smbus write a=1f c=13 <- 0x00 EFI_SUCCESS",
        "smbus read  a=1f c=11 -> EFI_NOT_READY, junk 0xa5"},
       0x7F},
      {"read of 0x13 fails leaving 0x5a: 0x13 not written",
       {sim::SmbusOp::Read, 0x13, std::nullopt, EFI_DEVICE_ERROR, 0x5A}, 0x00, EFI_SUCCESS,
       {"smbus read  a=1f c=13 -> EFI_DEVICE_ERROR, junk 0x5a", "smbus read  a=1f c=11 -> 0x00 EFI_SUCCESS",
        "smbus write a=1f c=11 <- 0x10 EFI_SUCCESS", "smbus read  a=1f c=10 -> 0x0f EFI_SUCCESS",
        "smbus read  a=1f c=00 -> 0x07 EFI_SUCCESS"},
       0xF7},
  };
  for (const RegisterFaultCase& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh board for each case, so register writes and fault rules do not pile up from one to
    // the next.
    sim::Scenario s = sim::defaultScenario();
    s.bootMode = c.bootMode;
    s.smbusFaults.push_back(c.fault);
    const sim::RunResult r = run(s);
    SCOPED_TRACE(traceText(r));
    EXPECT_EQ(notifyResult(r), c.result);
    EXPECT_EQ(linesStartingWith(r, "smbus"), c.smbus);
    // Compared as hex text because a bare uint8_t would be printed as a character when the check
    // fails.
    EXPECT_EQ(formats::hexByte(r.cmosAfter[0xCF]), formats::hexByte(c.cmosCf));
    EXPECT_TRUE(r.violations.empty());
  }
}

// Starts CMOS 0xCF at 0x11 instead of the table's 0x00. This shows that a run without a level
// keeps the old byte, where a run that cleared it would still have passed the table.
TEST(Failure, ReadOfRegister10FailingRecordsNothing) {
  sim::Scenario s = sim::defaultScenario();
  s.cmos[0xCF] = 0x11;
  s.smbusFaults.push_back({sim::SmbusOp::Read, 0x10, std::nullopt, EFI_DEVICE_ERROR});
  const sim::RunResult r = run(s);
  EXPECT_EQ(r.cmosAfter[0xCF], 0x11);
  EXPECT_EQ(levelByte(r.velkorHobs.at(0)), sim::kHobFill);
}

// A CreateHob that reports success but hands back no HOB is taken as a
// failure: nothing is written through the missing pointer.
TEST(Failure, CreateHobWithoutAHobIsNoHob) {
  sim::Scenario s = sim::defaultScenario();
  // The status stays EFI_SUCCESS and only the pointer is missing, so a check of the status alone
  // would not catch this case.
  s.createHobNull = true;
  const sim::RunResult r = run(s);
  SCOPED_TRACE(traceText(r));
  EXPECT_TRUE(r.velkorHobs.empty());
  EXPECT_TRUE(r.violations.empty());
  // No memory line in the trace means that neither the zeroing nor the level write was attempted.
  EXPECT_TRUE(linesStartingWith(r, "mem").empty());
  EXPECT_EQ(linesStartingWith(r, "hob"),
            std::vector<std::string>{"hob   create  type=0x0004 length=0x0048 -> EFI_SUCCESS (no HOB)"});
  // Comparing the whole list also checks that there was exactly one delivery, and that it
  // succeeded without its HOB.
  EXPECT_EQ(r.notifyStatuses, std::vector<EFI_STATUS>{EFI_SUCCESS});
}

// CreateHob failing leaves the module without a HOB: it writes nothing
// through the missing pointer and every other effect stays as it was.
TEST(Failure, CreateHobFailingChangesNothingElse) {
  // Compares two runs instead of fixed values: whatever the working run does to CMOS, registers,
  // messages and results, the failing one must do too.
  sim::Scenario failing = sim::defaultScenario();
  failing.createHobStatus = EFI_OUT_OF_RESOURCES;
  // Mode 0x00 covers the normal path and 0x04 the defaults path; both would write a level into the
  // HOB if they had one.
  for (EFI_BOOT_MODE mode : {0x00u, 0x04u}) {
    SCOPED_TRACE(mode);
    failing.bootMode = mode;
    // Copied after the mode is set, so the two scenarios differ in nothing but the CreateHob
    // status.
    sim::Scenario working = failing;
    working.createHobStatus = EFI_SUCCESS;
    const sim::RunResult bad = run(failing);
    const sim::RunResult good = run(working);
    SCOPED_TRACE(traceText(bad));
    EXPECT_THAT(bad.velkorHobs, IsEmpty());
    EXPECT_THAT(linesStartingWith(bad, "mem"), IsEmpty());
    EXPECT_EQ(linesStartingWith(bad, "hob"),
              std::vector<std::string>{"hob   create  type=0x0004 length=0x0048 -> EFI_OUT_OF_RESOURCES"});
    EXPECT_EQ(bad.notifyStatuses, good.notifyStatuses);
    EXPECT_EQ(bad.cmosAfter, good.cmosAfter);
    EXPECT_EQ(bad.registersAfter, good.registersAfter);
    // Equal messages also mean that the failure is not announced: the missing HOB shows only in
    // the trace and in the HOB list.
    EXPECT_EQ(bad.messages, good.messages);
    EXPECT_EQ(linesStartingWith(bad, "smbus"), linesStartingWith(good, "smbus"));
    EXPECT_THAT(bad.violations, IsEmpty());
  }
}

// When the registration is refused, the scenario's delivery has no callback to reach, so there is
// no notification status. The start message is sent all the same, and the entry point returns the
// error unchanged.
TEST(Failure, EntryPointReturnsTheStatusOfNotifyPpi) {
  sim::Scenario s = sim::defaultScenario();
  s.notifyPpiStatus = EFI_OUT_OF_RESOURCES;
  const sim::RunResult r = run(s);
  EXPECT_EQ(r.entryStatus, EFI_OUT_OF_RESOURCES);
  EXPECT_THAT(r.notifyStatuses, IsEmpty());
  EXPECT_EQ(r.messages, std::vector<std::string>{"[KelOcDebug] VelkorPeiEntryPoint[Start]\n"});
}

}  // namespace
}  // namespace velkor::test
