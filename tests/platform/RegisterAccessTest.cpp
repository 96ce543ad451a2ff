// The register routines on their own: the exact port sequence of each CMOS
// access, and the controller routines' one transaction each.
#include <gtest/gtest.h>

#include <optional>

#include "platform/RegisterAccess.h"
#include "sim/model/ActiveBoard.h"
#include "sim/native/NativeFrontEnd.h"
#include "sim/model/Scenario.h"

namespace velkor::test {
namespace {

using sim::PortAccess;

// Calls the register routines against a simulated board and compares what the board traced with
// the exact list of accesses expected. The helpers build the expected port lists, while the
// fixture seeds a board and makes it the active one, since the CMOS and delay routines take no
// board argument. The controller routines are instead handed the front end's SMBus PPI. Each test
// filters the trace by event type, so order is checked within one type.
std::vector<PortAccess> delays() { return std::vector<PortAccess>(30, PortAccess{true, 0xEB, 0xFF}); }

// Joins the parts in order, so single accesses and whole delay runs can be mixed. One CMOS access
// comes to 1 + 30 + 1 + 30 = 62 entries.
std::vector<PortAccess> sequence(std::initializer_list<std::vector<PortAccess>> parts) {
  std::vector<PortAccess> out;
  for (const auto& part : parts) out.insert(out.end(), part.begin(), part.end());
  return out;
}

class RegisterAccess : public ::testing::Test {
 protected:
  RegisterAccess() : board_(scenario()), frontEnd_(board_), scope_(board_) {}

  static sim::Scenario scenario() {
    sim::Scenario s;
    s.cmos[0xCF] = 0x6B;
    s.registers[0x11] = 0x42;
    return s;
  }
  std::vector<PortAccess> ports() const { return sim::eventsOf<PortAccess>(board_.trace()); }

  // Has to stay the first member: members are built in declaration order, and the front end and
  // the scope are both constructed from the board.
  sim::Board board_;
  sim::NativeFrontEnd frontEnd_;
  sim::ActiveBoardScope scope_;
};

TEST_F(RegisterAccess, CmosWriteOfTheUpperBank) {
  CmosWriteByte(0xCF, 0x7F);
  EXPECT_EQ(ports(), sequence({{{true, 0x72, 0xCF}}, delays(), {{true, 0x73, 0x7F}}, delays()}));
  EXPECT_EQ(board_.cmos()[0xCF], 0x7F);
}

TEST_F(RegisterAccess, CmosWritePicksThePortPairByIndex) {
  // 0x7F and 0x80 are the two sides of the boundary: the first goes through ports 0x70 and 0x71,
  // the second through 0x72 and 0x73, with the index sent unchanged.
  CmosWriteByte(0x7F, 0x01);
  CmosWriteByte(0x80, 0x02);
  EXPECT_EQ(ports(), sequence({{{true, 0x70, 0x7F}}, delays(), {{true, 0x71, 0x01}}, delays(),
                               {{true, 0x72, 0x80}}, delays(), {{true, 0x73, 0x02}}, delays()}));
  EXPECT_EQ(board_.cmos()[0x7F], 0x01);
  EXPECT_EQ(board_.cmos()[0x80], 0x02);
}

TEST_F(RegisterAccess, CmosReadOfTheUpperBank) {
  EXPECT_EQ(CmosReadByte(0xCF), 0x6B);
  EXPECT_EQ(ports(), sequence({{{true, 0x72, 0xCF}}, delays(), {{false, 0x73, 0x6B}}, delays()}));
}

TEST_F(RegisterAccess, SettleDelayIsThirtyWritesToTheDelayPort) {
  IoSettleDelay();
  EXPECT_EQ(ports(), delays());
}

TEST_F(RegisterAccess, ControllerReadAndWriteAreOneTransactionEach) {
  UINT8 value = 0;
  EXPECT_EQ(ControllerReadByte(frontEnd_.smbusPpi(), 0x11, &value), EFI_SUCCESS);
  EXPECT_EQ(value, 0x42);
  EXPECT_EQ(ControllerWriteByte(frontEnd_.smbusPpi(), 0x13, 0x99), EFI_SUCCESS);
  const auto t = sim::eventsOf<sim::SmbusTransaction>(board_.trace());
  ASSERT_EQ(t.size(), 2u);
  EXPECT_EQ(t[0], (sim::SmbusTransaction{0x1F, 0x11, EfiSmbusReadByte, false, 1, 0x42, EFI_SUCCESS}));
  EXPECT_EQ(t[1], (sim::SmbusTransaction{0x1F, 0x13, EfiSmbusWriteByte, false, 1, 0x99, EFI_SUCCESS}));
  EXPECT_EQ(board_.registers()[0x13], 0x99);
}

// A failed read leaves the caller's byte alone, or holds the junk the fault
// rule names; a failed write's byte is never touched.
TEST(RegisterAccessFault, FailedReadPassesTheStatusAndLeavesTheByteOrTheJunk) {
  for (std::optional<uint8_t> junk : {std::optional<uint8_t>{}, std::optional<uint8_t>{0x5A}}) {
    SCOPED_TRACE(junk ? "junk 0x5a" : "no junk");
    sim::Scenario s;
    s.registers[0x10] = 0x77;
    // SmbusOp::Any makes this one rule fail both the read and the write below.
    s.smbusFaults.push_back({sim::SmbusOp::Any, 0x10, std::nullopt, EFIERR(16), junk});
    sim::Board board(s);
    sim::NativeFrontEnd frontEnd(board);
    // Differs from the register's 0x77 and from the junk 0x5A, so the value afterwards tells which
    // of the three the caller ended up with.
    UINT8 value = 0xC3;
    EXPECT_EQ(ControllerReadByte(frontEnd.smbusPpi(), 0x10, &value), EFIERR(16));
    EXPECT_EQ(value, junk.value_or(0xC3));
    EXPECT_EQ(ControllerWriteByte(frontEnd.smbusPpi(), 0x10, 0x99), EFIERR(16));
    EXPECT_EQ(board.registers()[0x10], 0x77);
    const auto t = sim::eventsOf<sim::SmbusTransaction>(board.trace());
    ASSERT_EQ(t.size(), 2u);
    EXPECT_EQ(t[0].junk, junk);
    EXPECT_EQ(t[1].junk, std::nullopt);
  }
}

}  // namespace
}  // namespace velkor::test
