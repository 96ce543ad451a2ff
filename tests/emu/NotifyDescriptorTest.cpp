// A notify descriptor that names no PPI or no function is refused alike by
// both front-ends: one violation line and EFI_INVALID_PARAMETER, and the
// module's call goes on.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "emu/engine/GuestLayout.h"
#include "module/VelkorGuids.h"
#include "sim/model/ActiveBoard.h"
#include "sim/model/Board.h"
#include "sim/native/NativeFrontEnd.h"
#include "tests/emu/TinyImage.h"

namespace velkor::test {
namespace {

constexpr uint32_t kCallbackAndLast = 0x80000020;

// Entry point code that builds one descriptor on its stack and registers it:
// mov ecx,[esp+8]; push notify; push guid; push flags; mov eax,esp;
// push eax; push ecx; mov ecx,[ecx]; call [ecx+0x24] (NotifyPpi); add esp,20; ret
std::vector<uint8_t> registerFromStack(uint32_t guid, uint32_t notify) {
  std::vector<uint8_t> code = {0x8B, 0x4C, 0x24, 0x08, 0x68};
  appendU32(code, notify);
  code.push_back(0x68);
  appendU32(code, guid);
  code.push_back(0x68);
  appendU32(code, kCallbackAndLast);
  code.insert(code.end(), {0x89, 0xE0, 0x50, 0x51, 0x8B, 0x09, 0xFF, 0x51, 0x24, 0x83, 0xC4, 0x14, 0xC3});
  return code;
}

EFI_STATUS EFIAPI neverCalled(EFI_PEI_SERVICES**, EFI_PEI_NOTIFY_DESCRIPTOR*, VOID*) {
  ADD_FAILURE() << "a refused registration was delivered";
  return EFI_SUCCESS;
}

TEST(NotifyDescriptor, WithoutAGuidOrAFunctionIsRefusedAlikeByBothFrontEnds) {
  struct Case {
    const char* name;
    bool hasGuid;
    bool hasFunction;
  };
  const Case cases[] = {{"no GUID", false, true}, {"no function", true, false}, {"neither", false, false}};
  const std::vector<std::string> expected = {"NotifyPpi with a descriptor without a GUID or a notification function"};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    sim::Board board(sim::defaultScenario());
    sim::NativeFrontEnd frontEnd(board);
    sim::ActiveBoardScope scope(board);
    EFI_GUID trigger = VelkorTriggerPpiGuid;
    const EFI_PEI_NOTIFY_DESCRIPTOR descriptor = {kCallbackAndLast, c.hasGuid ? &trigger : nullptr,
                                                  c.hasFunction ? &neverCalled : nullptr};
    auto** services = const_cast<CONST EFI_PEI_SERVICES**>(frontEnd.peiServices());
    EXPECT_EQ((*services)->NotifyPpi(services, &descriptor), EFI_INVALID_PARAMETER);
    EXPECT_EQ(board.violations(), expected);

    // Any readable 16 bytes serve as the guest's GUID; the function is never called.
    const uint32_t guestGuid = c.hasGuid ? emu::layout::kVariablePpi : 0;
    const uint32_t guestNotify = c.hasFunction ? emu::layout::kImage + kTinyCodeRva : 0;
    const emu::EmulatedRun emulated = runTinyEntry({.code = registerFromStack(guestGuid, guestNotify)}, kTinyLimits);
    EXPECT_EQ(emulated.result.violations, expected);
    EXPECT_EQ(emulated.result.entryStatus, EFI_INVALID_PARAMETER);
    ASSERT_EQ(emulated.stats.size(), 1u);
    EXPECT_TRUE(emulated.stats[0].completed);
  }
}

}  // namespace
}  // namespace velkor::test
