// The board model's own manners, driven through the same tables the module
// receives: notifications, PPI lookup, variables, HOBs, the SMBus and the
// slots the module has no business calling.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstring>

#include "module/VelkorGuids.h"
#include "platform/Hob.h"
#include "sim/model/ActiveBoard.h"
#include "sim/native/NativeFrontEnd.h"
#include "sim/model/Scenario.h"

namespace velkor::test {
namespace {

using ::testing::IsEmpty;

class BoardModel : public ::testing::Test {
 protected:
  BoardModel() : board_(sim::defaultScenario()), frontEnd_(board_) {}
  CONST EFI_PEI_SERVICES** services() { return const_cast<CONST EFI_PEI_SERVICES**>(frontEnd_.peiServices()); }
  const EFI_PEI_SERVICES& table() { return **frontEnd_.peiServices(); }

  // Declared before frontEnd_, whose constructor takes it; members are built in the order of
  // declaration.
  sim::Board board_;
  sim::NativeFrontEnd frontEnd_;
};

// Counts the notifications it is given.
struct CountingFrontEnd final : sim::FrontEnd {
  EFI_STATUS callEntryPoint() override { return EFI_SUCCESS; }
  EFI_STATUS callNotification(const sim::NotifyRegistration&, uint64_t ppi) override {
    seen.push_back(ppi);
    return EFI_SUCCESS;
  }
  // These tests install made-up addresses such as 0x11, which are only recorded and never
  // followed, so no real PPI is needed.
  uint64_t ppiAddress(sim::BoardPpi) override { return 0; }
  uint64_t hobMemoryBase() override { return 0x100000; }
  std::vector<uint64_t> seen;
};

TEST(BoardNotify, CallbackFiresForEveryInstallationBeforeAndAfterRegistration) {
  sim::Board board(sim::Scenario{});
  CountingFrontEnd frontEnd;
  board.attach(frontEnd);
  board.installPpi(VelkorTriggerPpiGuid, 0x11);
  // The flags are the end-of-list bit 0x80000000 and the callback type 0x20. The last two numbers
  // are never used, since the counting front end ignores the registration.
  const sim::NotifyRegistration callback{0x80000020, VelkorTriggerPpiGuid, 0x500, 0x600};
  EXPECT_EQ(board.notifyPpi(callback), EFI_SUCCESS);
  EXPECT_EQ(frontEnd.seen, std::vector<uint64_t>{0x11});  // already installed: fires at registration
  board.installPpi(VelkorTriggerPpiGuid, 0x22);
  board.installPpi(gEfiPeiSmbus2PpiGuid, 0x33);
  board.installPpi(VelkorTriggerPpiGuid, 0x44);
  // 0x33 is missing because it was installed under another GUID.
  EXPECT_EQ(frontEnd.seen, (std::vector<uint64_t>{0x11, 0x22, 0x44}));
}

TEST(BoardNotify, OnlyCallbackNotificationsAreTaken) {
  sim::Board board(sim::Scenario{});
  CountingFrontEnd frontEnd;
  board.attach(frontEnd);
  // 0x40 is the dispatch type of notification, which the board refuses instead of queueing.
  EXPECT_EQ(board.notifyPpi({0x80000040, VelkorTriggerPpiGuid, 0x500, 0x600}), EFI_INVALID_PARAMETER);
  EXPECT_EQ(board.violations(), std::vector<std::string>{"NotifyPpi with a descriptor that is not callback-type"});
}

// The lists are bounded as a PEI core's are: past the bound a registration
// fails and is a violation, and an installation is refused.
TEST(BoardNotify, NotifyListAndPpiDatabaseAreBounded) {
  sim::Board board(sim::Scenario{});
  CountingFrontEnd frontEnd;
  board.attach(frontEnd);
  // The same registration is taken each time, so duplicates are not merged and each fills a slot.
  for (size_t i = 0; i < sim::kMaxNotifyRegistrations; ++i) {
    ASSERT_EQ(board.notifyPpi({0x80000020, VelkorTriggerPpiGuid, 0x500, 0x600}), EFI_SUCCESS) << i;
  }
  EXPECT_EQ(board.notifyPpi({0x80000020, VelkorTriggerPpiGuid, 0x500, 0x600}), EFI_OUT_OF_RESOURCES);
  EXPECT_EQ(board.violations(), std::vector<std::string>{"NotifyPpi beyond the 64 registrations the board holds"});
  // These fill the database under a GUID nobody registered for. If the trigger installed next were
  // accepted, the 64 registrations above would fire, so an empty seen shows it was refused.
  for (size_t i = 0; i < sim::kMaxPpis; ++i) board.installPpi(gEfiPeiSmbus2PpiGuid, 0x33);
  board.installPpi(VelkorTriggerPpiGuid, 0x44);
  EXPECT_TRUE(frontEnd.seen.empty());
  ASSERT_EQ(board.violations().size(), 2u);
  EXPECT_EQ(board.violations()[1], "installing VelkorTriggerPpiGuid beyond the 128 PPIs the board holds");
}

TEST_F(BoardModel, LocatePpiFindsEachInstanceByGuid) {
  board_.installPpi(VelkorTriggerPpiGuid, 0x1000);
  board_.installPpi(VelkorTriggerPpiGuid, 0x2000);
  VOID* ppi = nullptr;
  // Instances count from 0 in order of installation, so 1 is the second PPI and 2 is past the end.
  EXPECT_EQ(table().LocatePpi(services(), &VelkorTriggerPpiGuid, 1, nullptr, &ppi), EFI_SUCCESS);
  EXPECT_EQ(ppi, reinterpret_cast<VOID*>(0x2000));
  // Cleared so that the check below shows a failed lookup leaves the pointer alone.
  ppi = nullptr;
  EXPECT_EQ(table().LocatePpi(services(), &VelkorTriggerPpiGuid, 2, nullptr, &ppi), EFI_NOT_FOUND);
  EXPECT_EQ(ppi, nullptr);
}

TEST_F(BoardModel, GetVariableFollowsItsStatusRules) {
  board_.installPpi(gEfiPeiReadOnlyVariable2PpiGuid, frontEnd_.ppiAddress(sim::BoardPpi::Variable));
  auto* ppi = reinterpret_cast<EFI_PEI_READ_ONLY_VARIABLE2_PPI*>(frontEnd_.ppiAddress(sim::BoardPpi::Variable));
  uint8_t buffer[8] = {};
  // Two bytes are too few for the 4-byte counter: the call gives back the needed size and writes
  // nothing into the buffer.
  UINTN size = 2;
  EXPECT_EQ(ppi->GetVariable(ppi, u"MonotonicCounter", &CounterVariableGuid, nullptr, &size, buffer),
            EFI_BUFFER_TOO_SMALL);
  EXPECT_EQ(size, 4u);  // the size it needs
  EXPECT_EQ(buffer[0], 0);
  // The size is both input and output, so it is set to the buffer's capacity again before the
  // retry.
  size = sizeof buffer;
  EXPECT_EQ(ppi->GetVariable(ppi, u"MonotonicCounter", &CounterVariableGuid, nullptr, &size, buffer), EFI_SUCCESS);
  EXPECT_EQ(size, 4u);
  EXPECT_EQ(buffer[0], 0x2A);
  // Name and GUID must both match, and a prefix of the name does not count. The size left from the
  // last call, 4, would have been enough, so these fail for the name or GUID alone.
  EXPECT_EQ(ppi->GetVariable(ppi, u"MonotonicCounter", &SetupVariableGuid, nullptr, &size, buffer), EFI_NOT_FOUND);
  EXPECT_EQ(ppi->GetVariable(ppi, u"Monotonic", &CounterVariableGuid, nullptr, &size, buffer), EFI_NOT_FOUND);
  EXPECT_THAT(board_.violations(), IsEmpty());
}

TEST_F(BoardModel, CreateHobFillsTheHeaderAndEndsTheList) {
  VOID* hob = nullptr;
  EXPECT_EQ(table().CreateHob(services(), EFI_HOB_TYPE_GUID_EXTENSION, 72, &hob), EFI_SUCCESS);
  const auto* header = static_cast<const EFI_HOB_GENERIC_HEADER*>(hob);
  EXPECT_EQ(header->HobType, EFI_HOB_TYPE_GUID_EXTENSION);
  EXPECT_EQ(header->HobLength, 72);
  EXPECT_EQ(header->Reserved, 0u);
  // The end marker directly follows the 72 bytes, so the list can be walked after each creation.
  const auto* end = reinterpret_cast<const EFI_HOB_GENERIC_HEADER*>(static_cast<const uint8_t*>(hob) + 72);
  EXPECT_EQ(end->HobType, EFI_HOB_TYPE_END_OF_HOB_LIST);
  const auto hobs = board_.hobMemory().hobs();
  // The handoff HOB that the board starts with, and the new one; the end marker is not counted.
  ASSERT_EQ(hobs.size(), 2u);
  EXPECT_EQ(hobs[0].type, EFI_HOB_TYPE_HANDOFF);
}

// A requested length that is not a multiple of 8 is rounded up, as HOBs
// stay 8-byte aligned: the header tells the rounded length, and the next
// HOB (here the end of the list) starts after it.
TEST_F(BoardModel, CreateHobRoundsTheLengthUpToAMultipleOf8) {
  struct Row {
    uint16_t requested;
    uint16_t rounded;
  };
  const Row rows[] = {{8, 8}, {9, 16}, {15, 16}, {16, 16}, {72, 72}, {73, 80}, {79, 80}};
  // Where the last HOB ends is where the next must start. The board is shared by all rows, so each
  // HOB lands behind the one before.
  uint32_t next = board_.hobMemory().hobs().back().offset + board_.hobMemory().hobs().back().length;
  for (const Row& row : rows) {
    SCOPED_TRACE(testing::Message() << "length " << row.requested);
    VOID* hob = nullptr;
    ASSERT_EQ(table().CreateHob(services(), EFI_HOB_TYPE_GUID_EXTENSION, row.requested, &hob), EFI_SUCCESS);
    const auto* header = static_cast<const EFI_HOB_GENERIC_HEADER*>(hob);
    EXPECT_EQ(header->HobLength, row.rounded);
    // Found by the rounded length: for a request of 9 bytes the end marker is 16 bytes on, not 9.
    const auto* end = reinterpret_cast<const EFI_HOB_GENERIC_HEADER*>(static_cast<const uint8_t*>(hob) + row.rounded);
    EXPECT_EQ(end->HobType, EFI_HOB_TYPE_END_OF_HOB_LIST);
    const sim::HobView created = board_.hobMemory().hobs().back();
    EXPECT_EQ(created.offset, next);
    EXPECT_EQ(created.length, row.rounded);
    next = created.offset + created.length;
  }
  EXPECT_THAT(board_.violations(), IsEmpty());
}

TEST(BoardHob, CreateHobCanBeMadeToFail) {
  sim::Scenario s;
  s.createHobStatus = EFI_OUT_OF_RESOURCES;
  sim::Board board(s);
  sim::NativeFrontEnd frontEnd(board);
  // A value no call would give, to show that a failed CreateHob leaves the caller's pointer as it
  // was.
  VOID* hob = reinterpret_cast<VOID*>(0x1234);
  auto services = const_cast<CONST EFI_PEI_SERVICES**>(frontEnd.peiServices());
  EXPECT_EQ((*services)->CreateHob(services, EFI_HOB_TYPE_GUID_EXTENSION, 72, &hob), EFI_OUT_OF_RESOURCES);
  EXPECT_EQ(hob, reinterpret_cast<VOID*>(0x1234));
  // Only the handoff HOB is there; the failed call added nothing.
  EXPECT_EQ(board.hobMemory().hobs().size(), 1u);
}

TEST_F(BoardModel, SmbusAnswersOnlyByteTransactionsAtTheController) {
  const EFI_PEI_SMBUS2_PPI* smbus = frontEnd_.smbusPpi();
  auto execute = [&](UINTN address, EFI_SMBUS_OPERATION op, BOOLEAN pec, UINTN length) {
    EFI_SMBUS_DEVICE_ADDRESS a;
    // Copied as raw bytes because the address field is only 7 bits wide: assigning 0x9F to it
    // would drop bit 7, the reserved bit one of the checks needs set.
    std::memcpy(&a, &address, sizeof a);
    UINT8 byte = 0;
    return smbus->Execute(smbus, a, 0x10, op, pec, &length, &byte);
  };
  EXPECT_EQ(execute(0x1F, EfiSmbusReadByte, FALSE, 1), EFI_SUCCESS);
  EXPECT_EQ(execute(0x1E, EfiSmbusReadByte, FALSE, 1), EFI_DEVICE_ERROR);
  EXPECT_EQ(execute(0x9F, EfiSmbusReadByte, FALSE, 1), EFI_DEVICE_ERROR);  // a reserved bit set
  EXPECT_EQ(execute(0x1F, EfiSmbusReadByte, TRUE, 1), EFI_UNSUPPORTED);
  EXPECT_EQ(execute(0x1F, EfiSmbusReadByte, FALSE, 2), EFI_INVALID_PARAMETER);
  // Refusing a wrong address, PEC or a wrong length is an answer a caller may get, not a
  // violation. The word read that follows is both refused and recorded.
  EXPECT_THAT(board_.violations(), IsEmpty());
  EXPECT_EQ(execute(0x1F, EfiSmbusReadWord, FALSE, 2), EFI_UNSUPPORTED);
  EXPECT_EQ(board_.violations().size(), 1u);
}

TEST_F(BoardModel, UnusedSlotsRecordAViolationAndFail) {
  VOID* list = nullptr;
  // CopyMem is given no services pointer, so nothing in its arguments leads to a board; the scope
  // says which one is active.
  sim::ActiveBoardScope scope(board_);
  EXPECT_EQ(table().GetHobList(services(), &list), EFI_NOT_AVAILABLE_YET);
  EXPECT_EQ(table().InstallPpi(services(), nullptr), EFI_NOT_AVAILABLE_YET);
  // It returns nothing, so the recorded violation is the only sign of the call.
  table().CopyMem(nullptr, nullptr, 0);
  EXPECT_EQ(board_.violations(), (std::vector<std::string>{"call of unused service GetHobList",
                                                           "call of unused service InstallPpi",
                                                           "call of unused service CopyMem"}));
}

TEST(BoardPorts, UndecodedPortsAreViolations) {
  sim::Board board(sim::Scenario{});
  board.portWrite(0x80, 0x12);
  // A port nobody decodes reads as all ones. The read and the write each count as a violation,
  // which makes two.
  EXPECT_EQ(board.portRead(0x61), 0xFF);
  EXPECT_EQ(board.violations().size(), 2u);
}

}  // namespace
}  // namespace velkor::test
