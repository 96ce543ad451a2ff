// The register routines on their own: the exact port sequence of each CMOS
// access, and the controller routines' one transaction each.
#include <gtest/gtest.h>

#include "platform/RegisterAccess.h"
#include "sim/ActiveBoard.h"
#include "sim/NativeFrontEnd.h"
#include "sim/Scenario.h"

namespace velkor::test {
namespace {

using sim::PortAccess;

std::vector<PortAccess> delays() { return std::vector<PortAccess>(30, PortAccess{true, 0xEB, 0xFF}); }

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

TEST(RegisterAccessFault, FailedReadPassesTheStatusAndLeavesTheByte) {
  sim::Scenario s;
  s.smbusFaults.push_back({sim::SmbusOp::Read, 0x10, std::nullopt, EFIERR(16)});
  sim::Board board(s);
  sim::NativeFrontEnd frontEnd(board);
  UINT8 value = 0xC3;
  EXPECT_EQ(ControllerReadByte(frontEnd.smbusPpi(), 0x10, &value), EFIERR(16));
  EXPECT_EQ(value, 0xC3);
}

}  // namespace
}  // namespace velkor::test
