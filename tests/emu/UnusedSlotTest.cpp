// A slot the module has no business calling gives the same answer through
// both front-ends: the board records one violation line, the slot returns
// EFI_NOT_AVAILABLE_YET where it returns a status, and the call goes on.
#include <gtest/gtest.h>

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "emu/engine/GuestLayout.h"
#include "module/VelkorGuids.h"
#include "platform/PeiTables.h"
#include "sim/model/ActiveBoard.h"
#include "sim/model/Board.h"
#include "sim/native/NativeFrontEnd.h"
#include "tests/emu/TinyImage.h"

namespace velkor::test {
namespace {

// Entry point code that calls the service slot at `offset` of the 32-bit
// table with two arguments, PeiServices and 0, and returns what it returned:
// mov eax,[esp+8]; push 0; push dword [esp+12]; mov eax,[eax]; call [eax+d8]; add esp,8; ret
std::vector<uint8_t> callService(uint8_t offset) {
  return {0x8B, 0x44, 0x24, 0x08, 0x6A, 0x00, 0xFF, 0x74, 0x24, 0x0C, 0x8B, 0x00,
          0xFF, 0x50, offset, 0x83, 0xC4, 0x08, 0xC3};
}

// Where the slot at `hostOffset` in the host's table sits in the 32-bit
// table: after a 24-byte header, one 4-byte slot each.
uint8_t guestServiceOffset(size_t hostOffset) {
  return static_cast<uint8_t>(24 + 4 * ((hostOffset - sizeof(EFI_TABLE_HEADER)) / sizeof(void*)));
}

// Entry point code that calls the PPI slot at guest address `slot` with the
// PPI at `ppi` as This: push ppi; call [slot]; add esp,4; ret
std::vector<uint8_t> callPpi(uint32_t ppi, uint32_t slot) {
  std::vector<uint8_t> code = {0x68};
  appendU32(code, ppi);
  code.insert(code.end(), {0xFF, 0x15});
  appendU32(code, slot);
  code.insert(code.end(), {0x83, 0xC4, 0x04, 0xC3});
  return code;
}

struct NativeCall {
  std::vector<std::string> violations;
  std::optional<EFI_STATUS> status;  // none for a slot that returns nothing
};

// Calls one slot of the native front-end's tables with the board in force.
NativeCall callNatively(const std::function<std::optional<EFI_STATUS>(sim::NativeFrontEnd&)>& slot) {
  sim::Board board(sim::defaultScenario());
  sim::NativeFrontEnd frontEnd(board);
  sim::ActiveBoardScope scope(board);
  NativeCall call;
  call.status = slot(frontEnd);
  call.violations = board.violations();
  return call;
}

const EFI_PEI_SERVICES& servicesOf(sim::NativeFrontEnd& f) { return **f.peiServices(); }
CONST EFI_PEI_SERVICES** pointerOf(sim::NativeFrontEnd& f) {
  return const_cast<CONST EFI_PEI_SERVICES**>(f.peiServices());
}

struct UnusedSlotCase {
  const char* name;
  std::vector<uint8_t> guestCode;
  std::function<std::optional<EFI_STATUS>(sim::NativeFrontEnd&)> native;
};

TEST(UnusedSlot, SameViolationAndStatusThroughBothFrontEnds) {
  const UnusedSlotCase cases[] = {
      {"InstallPpi", callService(guestServiceOffset(offsetof(EFI_PEI_SERVICES, InstallPpi))),
       [](sim::NativeFrontEnd& f) { return servicesOf(f).InstallPpi(pointerOf(f), nullptr); }},
      {"GetHobList", callService(guestServiceOffset(offsetof(EFI_PEI_SERVICES, GetHobList))),
       [](sim::NativeFrontEnd& f) {
         VOID* list = nullptr;
         return servicesOf(f).GetHobList(pointerOf(f), &list);
       }},
      {"CopyMem", callService(guestServiceOffset(offsetof(EFI_PEI_SERVICES, CopyMem))),
       [](sim::NativeFrontEnd& f) -> std::optional<EFI_STATUS> {
         servicesOf(f).CopyMem(nullptr, nullptr, 0);
         return std::nullopt;
       }},
      {"NextVariableName", callPpi(emu::layout::kVariablePpi, emu::layout::kVariablePpi + 4),
       [](sim::NativeFrontEnd& f) {
         auto* ppi = reinterpret_cast<EFI_PEI_READ_ONLY_VARIABLE2_PPI*>(f.ppiAddress(sim::BoardPpi::Variable));
         return ppi->NextVariableName(ppi, nullptr, nullptr, nullptr);
       }},
      {"ArpDevice", callPpi(emu::layout::kSmbusPpi, emu::layout::kSmbusPpi + 4),
       [](sim::NativeFrontEnd& f) {
         const EFI_PEI_SMBUS2_PPI* ppi = f.smbusPpi();
         return ppi->ArpDevice(ppi, FALSE, nullptr, nullptr);
       }},
  };
  for (const UnusedSlotCase& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<std::string> expected = {std::string("call of unused service ") + c.name};
    const NativeCall native = callNatively(c.native);
    EXPECT_EQ(native.violations, expected);
    const emu::EmulatedRun emulated = runTinyEntry({.code = c.guestCode}, kTinyLimits);
    EXPECT_EQ(emulated.result.violations, expected);
    ASSERT_EQ(emulated.stats.size(), 1u);
    EXPECT_TRUE(emulated.stats[0].completed) << "the call went on after the unused slot";
    if (native.status) {
      EXPECT_EQ(*native.status, EFI_NOT_AVAILABLE_YET);
      EXPECT_EQ(emulated.result.entryStatus, EFI_NOT_AVAILABLE_YET);
    }
  }
}

// Entry point code that locates the variable PPI's `instance` and returns
// LocatePpi's status; the GUID follows the code, found through the return
// address of a call to the next instruction:
// call $+5; pop ecx; lea edx,[ecx+29]; push 0; mov eax,esp; push eax; push 0;
// push instance; push edx; mov eax,[esp+28]; push eax; mov eax,[eax];
// call [eax+d8]; add esp,20; pop ecx; ret; then the 16 bytes of the GUID
std::vector<uint8_t> locateVariablePpi(uint8_t instance) {
  std::vector<uint8_t> code = {0xE8, 0x00, 0x00, 0x00, 0x00, 0x59, 0x8D, 0x51, 0x1D, 0x6A, 0x00, 0x89,
                               0xE0, 0x50, 0x6A, 0x00, 0x6A, instance, 0x52, 0x8B, 0x44, 0x24, 0x1C, 0x50,
                               0x8B, 0x00, 0xFF, 0x50, guestServiceOffset(offsetof(EFI_PEI_SERVICES, LocatePpi)),
                               0x83, 0xC4, 0x14, 0x59, 0xC3};
  const auto* guid = reinterpret_cast<const uint8_t*>(&gEfiPeiReadOnlyVariable2PpiGuid);
  code.insert(code.end(), guid, guid + sizeof(EFI_GUID));
  return code;
}

// LocatePpi counts the instances of a GUID from 0 through both front-ends:
// the board installs one variable PPI, so instance 0 is found and instance
// 1 is not.
TEST(LocatePpiInstance, CountsFromZeroThroughBothFrontEnds) {
  struct Row {
    uint8_t instance;
    EFI_STATUS status;
  };
  for (const Row row : {Row{0, EFI_SUCCESS}, Row{1, EFI_NOT_FOUND}, Row{2, EFI_NOT_FOUND}}) {
    SCOPED_TRACE(testing::Message() << "instance " << unsigned{row.instance});
    const NativeCall native = callNatively([&](sim::NativeFrontEnd& f) -> std::optional<EFI_STATUS> {
      sim::activeBoard()->installPpi(gEfiPeiReadOnlyVariable2PpiGuid, f.ppiAddress(sim::BoardPpi::Variable));
      VOID* ppi = nullptr;
      return servicesOf(f).LocatePpi(pointerOf(f), &gEfiPeiReadOnlyVariable2PpiGuid, row.instance, nullptr, &ppi);
    });
    EXPECT_EQ(native.status, row.status);
    EXPECT_TRUE(native.violations.empty());
    const emu::EmulatedRun emulated = runTinyEntry({.code = locateVariablePpi(row.instance)}, kTinyLimits);
    EXPECT_EQ(emulated.result.entryStatus, row.status);
    EXPECT_TRUE(emulated.result.violations.empty());
  }
}

// Natively, a slot without a way back to its table finds its board as the
// one in force; with none, the host program stops at once rather than let
// the call pass unrecorded.
TEST(UnusedSlotDeathTest, CalledWithNoBoardInForceStopsTheProgram) {
  sim::Board board(sim::defaultScenario());
  sim::NativeFrontEnd frontEnd(board);
  const EFI_PEI_SERVICES& services = **frontEnd.peiServices();
  EXPECT_DEATH(services.CopyMem(nullptr, nullptr, 0), "CopyMem called with no board in force");
  EXPECT_DEATH(services.SetMem(nullptr, 0, 0), "SetMem called with no board in force");
}

}  // namespace
}  // namespace velkor::test
