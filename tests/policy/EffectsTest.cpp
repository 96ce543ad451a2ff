// What a completed run leaves behind, case by case: the HOB's level byte,
// CMOS 0xcf and 0xee, registers 0x11 and 0x13, the registers it touched,
// its closing message and its result.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <array>
#include <cstddef>
#include <cstdio>
#include <optional>

#include "module/VelkorGuids.h"
#include "platform/Hob.h"
#include "sim/model/HobMemory.h"
#include "sim/model/Scenario.h"
#include "tests/support/HobQueries.h"
#include "tests/support/RunQueries.h"
#include "tests/support/RunUnderTest.h"

namespace velkor::test {
namespace {

using ::testing::IsEmpty;

// The starting state of one run, then what must be left afterwards. The gate is open only if all
// four bytes are exactly 1; other nonzero values such as 2 or 0xFF close it just as 0 does.
struct EffectCase {
  const char* name;
  std::array<uint8_t, 4> gate;
  // The last gate byte lies at offset 951, so 952 bytes are the least that can open the gate. A
  // Setup of 951 bytes is no error: the run completes with the gate closed.
  size_t setupSize;
  EFI_BOOT_MODE bootMode;
  // The low nibble of 0x10 becomes the high digit of the level and the low nibble of 0x00 the low
  // digit: 0xA7 and 0x3F form 0x7F.
  uint8_t reg10, reg00, reg11, reg13;
  std::optional<uint8_t> level;  // recorded in HOB byte 40 and CMOS 0xcf
  // Register 0x13 loses bit 4 in every case. Register 0x11 has bit 4 set when the gate is open or
  // the defaults path is taken, and cleared when the gate is closed on the normal path; the other
  // bits stay, as in 0xEF to 0xFF and 0xFF to 0xEF.
  uint8_t reg11After, reg13After;
  // True only on the normal path with the gate open. The defaults path records the fixed 0x7F
  // without reading them, even if the gate is open.
  bool levelRegistersRead;
};

// Differs from every level the table expects and is no level itself, since 0x5C has four bits
// clear. A CMOS byte that was not written is therefore told apart from one that was.
constexpr uint8_t kCmosBefore = 0x5C;
constexpr size_t kFull = VELKOR_SETUP_SIZE;

// A formed value is a level when exactly one of its bits is clear: 0xF7, 0x7F and 0xFE pass. 0xFF
// has none clear, 0xF3 two and 0x00 all eight, so those rows record nothing, yet still set bit 4
// of 0x11 because the gate is open.
const EffectCase kEffectCases[] = {
    {.name = "gate open, valid level 0xf7",
     .gate = {1, 1, 1, 1}, .setupSize = kFull, .bootMode = 0,
     .reg10 = 0x0F, .reg00 = 0x07, .reg11 = 0x00, .reg13 = 0x10,
     .level = 0xF7, .reg11After = 0x10, .reg13After = 0x00, .levelRegistersRead = true},
    {.name = "upper nibbles count for nothing",
     .gate = {1, 1, 1, 1}, .setupSize = kFull, .bootMode = 0,
     .reg10 = 0xA7, .reg00 = 0x3F, .reg11 = 0x00, .reg13 = 0x00,
     .level = 0x7F, .reg11After = 0x10, .reg13After = 0x00, .levelRegistersRead = true},
    {.name = "gate open, level 0xfe",
     .gate = {1, 1, 1, 1}, .setupSize = kFull, .bootMode = 0,
     .reg10 = 0x0F, .reg00 = 0x0E, .reg11 = 0xEF, .reg13 = 0x00,
     .level = 0xFE, .reg11After = 0xFF, .reg13After = 0x00, .levelRegistersRead = true},
    {.name = "gate open, 0xff is no level",
     .gate = {1, 1, 1, 1}, .setupSize = kFull, .bootMode = 0,
     .reg10 = 0x0F, .reg00 = 0x0F, .reg11 = 0x00, .reg13 = 0x00,
     .level = std::nullopt, .reg11After = 0x10, .reg13After = 0x00, .levelRegistersRead = true},
    {.name = "gate open, 0x00 is no level",
     .gate = {1, 1, 1, 1}, .setupSize = kFull, .bootMode = 0,
     .reg10 = 0x00, .reg00 = 0x00, .reg11 = 0x00, .reg13 = 0x00,
     .level = std::nullopt, .reg11After = 0x10, .reg13After = 0x00, .levelRegistersRead = true},
    {.name = "gate open, two bits clear",
     .gate = {1, 1, 1, 1}, .setupSize = kFull, .bootMode = 0,
     .reg10 = 0x0F, .reg00 = 0x03, .reg11 = 0x00, .reg13 = 0x00,
     .level = std::nullopt, .reg11After = 0x10, .reg13After = 0x00, .levelRegistersRead = true},
    {.name = "gate closed by 2 in the last byte",
     .gate = {1, 1, 1, 2}, .setupSize = kFull, .bootMode = 0,
     .reg10 = 0x0F, .reg00 = 0x07, .reg11 = 0xFF, .reg13 = 0x10,
     .level = std::nullopt, .reg11After = 0xEF, .reg13After = 0x00, .levelRegistersRead = false},
    {.name = "gate closed by 0 in the first byte",
     .gate = {0, 1, 1, 1}, .setupSize = kFull, .bootMode = 0,
     .reg10 = 0x0F, .reg00 = 0x07, .reg11 = 0x10, .reg13 = 0x00,
     .level = std::nullopt, .reg11After = 0x00, .reg13After = 0x00, .levelRegistersRead = false},
    {.name = "gate closed by 0xff in the second byte",
     .gate = {1, 0xFF, 1, 1}, .setupSize = kFull, .bootMode = 0,
     .reg10 = 0x0F, .reg00 = 0x07, .reg11 = 0x10, .reg13 = 0x00,
     .level = std::nullopt, .reg11After = 0x00, .reg13After = 0x00, .levelRegistersRead = false},
    {.name = "gate closed by 2 in the third byte",
     .gate = {1, 1, 2, 1}, .setupSize = kFull, .bootMode = 0,
     .reg10 = 0x0F, .reg00 = 0x07, .reg11 = 0x10, .reg13 = 0x00,
     .level = std::nullopt, .reg11After = 0x00, .reg13After = 0x00, .levelRegistersRead = false},
    {.name = "Setup of 951 bytes keeps the gate closed",
     .gate = {1, 1, 1, 1}, .setupSize = 951, .bootMode = 0,
     .reg10 = 0x0F, .reg00 = 0x07, .reg11 = 0x10, .reg13 = 0x00,
     .level = std::nullopt, .reg11After = 0x00, .reg13After = 0x00, .levelRegistersRead = false},
    {.name = "Setup of 952 bytes holds the whole gate",
     .gate = {1, 1, 1, 1}, .setupSize = 952, .bootMode = 0,
     .reg10 = 0x0F, .reg00 = 0x07, .reg11 = 0x00, .reg13 = 0x00,
     .level = 0xF7, .reg11After = 0x10, .reg13After = 0x00, .levelRegistersRead = true},
    {.name = "register 0x13 of 0x5a is written as 0x4a",
     .gate = {1, 1, 1, 1}, .setupSize = kFull, .bootMode = 0,
     .reg10 = 0x0F, .reg00 = 0x07, .reg11 = 0x00, .reg13 = 0x5A,
     .level = 0xF7, .reg11After = 0x10, .reg13After = 0x4A, .levelRegistersRead = true},
    {.name = "defaults path, gate open",
     .gate = {1, 1, 1, 1}, .setupSize = kFull, .bootMode = 0x04,
     .reg10 = 0x0F, .reg00 = 0x07, .reg11 = 0x00, .reg13 = 0x10,
     .level = 0x7F, .reg11After = 0x10, .reg13After = 0x00, .levelRegistersRead = false},
    {.name = "defaults path, gate closed",
     .gate = {0, 0, 0, 0}, .setupSize = kFull, .bootMode = 0x20,
     .reg10 = 0x0F, .reg00 = 0x07, .reg11 = 0xEF, .reg13 = 0xFF,
     .level = 0x7F, .reg11After = 0xFF, .reg13After = 0xEF, .levelRegistersRead = false},
};

// Everything not set here comes from the default scenario, including the MonotonicCounter
// variable. Without it each run would count as a first boot and take the defaults path whatever
// the row's boot mode.
sim::Scenario scenarioFor(const EffectCase& c) {
  sim::Scenario s = sim::defaultScenario();
  s.withVariable(u"Setup", SetupVariableGuid, sim::setupData(c.gate, c.setupSize));
  s.bootMode = c.bootMode;
  s.registers[0x10] = c.reg10;
  s.registers[0x00] = c.reg00;
  s.registers[0x11] = c.reg11;
  s.registers[0x13] = c.reg13;
  s.cmos[0xCF] = kCmosBefore;
  return s;
}

TEST(Effects, ByCase) {
  for (const EffectCase& c : kEffectCases) {
    SCOPED_TRACE(c.name);
    const sim::RunResult r = run(scenarioFor(c));
    SCOPED_TRACE(traceText(r));
    // Worked out from the two boot modes the table uses for the defaults path. A row with another
    // mode that leads there must be added to this test, or it is checked against the normal path's
    // CMOS 0xEE and closing message.
    const bool defaults = c.bootMode == 0x04 || c.bootMode == 0x20;
    ASSERT_THAT(r.violations, IsEmpty());
    ASSERT_EQ(r.velkorHobs.size(), 1u);
    // kHobFill is what the byte holds straight after CreateHob, so finding it shows that no level
    // was written.
    EXPECT_EQ(levelByte(r.velkorHobs[0]), c.level.value_or(sim::kHobFill));
    EXPECT_EQ(r.cmosAfter[0xCF], c.level.value_or(kCmosBefore));
    // CMOS 0xEE depends on the path alone: 0x90 after the defaults path and 0x00 after the normal
    // one, whether or not a level was recorded.
    EXPECT_EQ(r.cmosAfter[0xEE], defaults ? 0x90 : 0x00);
    EXPECT_EQ(r.registersAfter[0x11], c.reg11After);
    EXPECT_EQ(r.registersAfter[0x13], c.reg13After);
    // The level registers are input only and must come out as they went in.
    EXPECT_EQ(r.registersAfter[0x10], c.reg10);
    EXPECT_EQ(r.registersAfter[0x00], c.reg00);
    // Taken from the trace, because a read leaves no mark in the register values. One transaction
    // on either register is enough to count.
    const bool levelRead = !smbusTransactionsOf(r, 0x10).empty() || !smbusTransactionsOf(r, 0x00).empty();
    EXPECT_EQ(levelRead, c.levelRegistersRead);
    char closing[80];
    // The normal path reports the CMOS byte as it stands at the end, so a run without a level
    // prints the old 0x5c rather than an empty or zero value.
    std::snprintf(closing, sizeof closing, "[KelOcDebug] VelkorPeiInit - End, VELKOR_CMOS = 0x%x\n",
                  c.level.value_or(kCmosBefore));
    EXPECT_EQ(lastMessage(r), defaults ? "[KelOcDebug] VelkorPeiEntryPoint[End]\n" : closing);
    EXPECT_EQ(notifyResult(r), EFI_SUCCESS);
  }
}

// The 72 bytes are 24 of header and name, 40 zeroed, 1 for the level and 7 left alone. The offsets
// 40 and 41 to 47 count from the end of the name.
TEST(Effects, HobHoldsNameZeroesAndLevelOnly) {
  const sim::RunResult r = run(sim::defaultScenario());
  ASSERT_EQ(r.velkorHobs.size(), 1u);
  const std::vector<uint8_t>& hob = r.velkorHobs[0];
  ASSERT_EQ(hob.size(), 72u);
  // Type 0x0004 and length 0x0048, each stored low byte first; 0x48 is the 72 bytes checked above.
  const std::vector<uint8_t> header = {0x04, 0x00, 0x48, 0x00};
  EXPECT_EQ(std::vector<uint8_t>(hob.begin(), hob.begin() + 4), header);
  const std::vector<uint8_t> name = {0xE6, 0xF0, 0xB2, 0x9E, 0x7E, 0xA7, 0xC5, 0x41,
                                     0xBC, 0xD4, 0x01, 0x63, 0x6A, 0x80, 0x7E, 0xFA};
  EXPECT_EQ(std::vector<uint8_t>(hob.begin() + offsetof(EFI_HOB_GUID_TYPE, Name), hob.begin() + sizeof(EFI_HOB_GUID_TYPE)),
            name);
  EXPECT_EQ(zeroedBytes(hob), std::vector<uint8_t>(40, 0));
  EXPECT_EQ(levelByte(hob), 0xF7);
  // Bytes 41 to 47 keep what CreateHob left there.
  EXPECT_EQ(reservedBytes(hob), std::vector<uint8_t>(7, sim::kHobFill));
}

// Bit 4 of 0x4A is already clear, so the register would end the same with or without a write. Only
// the trace can show that the write was left out.
TEST(Effects, Register13WithBit4ClearIsNotWritten) {
  sim::Scenario s = sim::defaultScenario();
  s.registers[0x13] = 0x4A;
  const sim::RunResult r = run(s);
  EXPECT_EQ(linesStartingWith(r, "smbus write a=1f c=13"), std::vector<std::string>{});
  EXPECT_EQ(r.registersAfter[0x13], 0x4A);
}

// The opposite rule to 0x13: bit 4 is already set in 0x10, and the same byte must still be written
// back once.
TEST(Effects, Register11IsWrittenEvenWhenUnchanged) {
  sim::Scenario s = sim::defaultScenario();
  s.registers[0x11] = 0x10;
  const sim::RunResult r = run(s);
  EXPECT_EQ(linesStartingWith(r, "smbus write a=1f c=11"),
            std::vector<std::string>{"smbus write a=1f c=11 <- 0x10 EFI_SUCCESS"});
}

}  // namespace
}  // namespace velkor::test
