// Guest code that goes wrong ends its call with one report naming the
// guest EIP, recorded as a violation, and EFI_ABORTED; code that keeps to
// the rules is measured. (A call of an unused slot is not such a fault:
// UnusedSlotTest.cpp.)
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "emu/engine/GuestLayout.h"
#include "emu/image/ImageError.h"
#include "emu/image/ImageLoader.h"
#include "emu/frontend/RunEmulated.h"
#include "platform/ReadOnlyVariable2.h"
#include "tests/emu/TinyImage.h"

namespace velkor::test {
namespace {

using ::testing::IsEmpty;

constexpr uint32_t kCode = emu::layout::kImage + kTinyCodeRva;

emu::EmulatedRun runEntry(TinyImage image) { return runTinyEntry(std::move(image), kTinyLimits); }

emu::EmulatedRun runWith(const TinyImage& image, unsigned deliveries, const emu::EmulatorLimits& limits) {
  sim::Scenario scenario = sim::defaultScenario();
  scenario.deliveries = deliveries;
  return emu::runEmulated(scenario, emu::ModuleImage{emu::loadPeImage(buildTinyImage(image)), {}, {}}, limits);
}

template <typename Event>
size_t countOf(const sim::Trace& trace) {
  return sim::eventsOf<Event>(trace).size();
}

std::string eip(uint32_t address) {
  char text[32];
  std::snprintf(text, sizeof text, "EIP 0x%08x", address);
  return text;
}

struct StopCase {
  const char* name;
  TinyImage image;
  uint32_t eip;
  std::string what;
};

TEST(RunStops, FaultingCodeEndsTheCallWithAReport) {
  const StopCase cases[] = {
      {"endless loop", {.code = {0xEB, 0xFE}}, kCode, "(image+0x1000): ran past the bound of 10000 instructions"},
      {"write through NULL",
       {.code = {0xC7, 0x05, 0, 0, 0, 0, 1, 0, 0, 0}},
       kCode,
       "(image+0x1000): write to unmapped memory at 0x00000000"},
      {"write into its own code",  // mov byte [0x1000], 0, relocated
       {.code = {0xC6, 0x05, 0x00, 0x10, 0x00, 0x00, 0x00}, .relocations = {0x3002, 0x0000}},
       kCode,
       "(image+0x1000): write to read-only memory at 0x00101000 (image+0x1000)"},
      {"stack overflow",
       {.code = {0x50, 0xEB, 0xFD}},
       kCode,
       "(image+0x1000): write to unmapped memory at 0x0003fffc (the stack's guard page: the stack overflowed)"},
      {"jump into the stack",  // mov eax, 0x43000; jmp eax
       {.code = {0xB8, 0x00, 0x30, 0x04, 0x00, 0xFF, 0xE0}},
       0x00043000,
       "(stack): execution of non-executable memory at 0x00043000 (stack), reached from image+0x1005"},
      {"jump to NULL",
       {.code = {0x31, 0xC0, 0xFF, 0xE0}},
       0,
       "(unmapped): execution at unmapped address 0x00000000, reached from image+0x1002"},
      {"unknown instruction",
       {.code = {0x90, 0x0F, 0x0B}},
       kCode + 1,
       "(image+0x1001): unknown instruction (bytes 0f 0b"},
      {"division by zero",
       {.code = {0x31, 0xC9, 0xF7, 0xF1}},
       kCode + 2,
       "(image+0x1002): CPU exception or interrupt 0 (divide error)"},
      {"word-wide OUT",
       {.code = {0x66, 0xE7, 0x72}},
       kCode,
       "(image+0x1000): 16-bit OUT to port 0x72; the board's ports are"},
      {"HLT", {.code = {0xF4}}, kCode + 1, "(image+0x1001): halted before returning"},
  };
  for (const StopCase& c : cases) {
    SCOPED_TRACE(c.name);
    const emu::EmulatedRun run = runEntry(c.image);
    EXPECT_EQ(run.result.entryStatus, emu::kCallAborted);
    ASSERT_EQ(run.result.violations.size(), 1u);
    const std::string& report = run.result.violations[0];
    EXPECT_EQ(report.find('\n'), std::string::npos) << report;
    EXPECT_EQ(report.rfind("_ModuleEntryPoint stopped at " + eip(c.eip) + " ", 0), 0u) << report;
    EXPECT_NE(report.find(c.what), std::string::npos) << report;
    ASSERT_EQ(run.stats.size(), 1u);
    EXPECT_FALSE(run.stats[0].completed);
  }
}

TEST(RunStops, BrokenCallingConventionIsReported) {
  const struct {
    const char* name;
    std::vector<uint8_t> code;
    std::string violation;
  } cases[] = {
      {"EBX not kept",
       {0x31, 0xDB, 0xC3},
       "_ModuleEntryPoint returned with EBX changed, which cdecl keeps for the caller"},
      {"callee pops its arguments",
       {0xC2, 0x08, 0x00},
       "_ModuleEntryPoint returned with ESP at 0x00044000 instead of 0x00043ff8 (cdecl: the caller pops the "
       "arguments)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const emu::EmulatedRun run = runEntry({.code = c.code});
    EXPECT_EQ(run.result.violations, std::vector<std::string>{c.violation});
  }
}

// The notification registered for a PPI that is already installed would
// fire from within NotifyPpi, a call into the guest from within a call.
TEST(RunStops, DeliveryFromWithinACallIsRefused) {
  std::vector<uint8_t> code = {
      0x8B, 0x44, 0x24, 0x08,        // mov eax, [esp+8]
      0x68, 0x20, 0x10, 0x00, 0x00,  // push the descriptor at 0x1020 (relocated)
      0x50,                          // push eax
      0x8B, 0x00,                    // mov eax, [eax]
      0xFF, 0x50, 0x24,              // call [eax+0x24]: NotifyPpi
      0x83, 0xC4, 0x08,              // add esp, 8
      0xC3,                          // ret, at 0x1012
  };
  code.resize(0x20, 0x90);
  // 0x1020: callback | terminate, the GUID at 0x1030, Notify the ret at
  // 0x1012 (both relocated); 0x1030: the variable PPI's GUID.
  const std::vector<uint8_t> descriptor = {0x20, 0x00, 0x00, 0x80, 0x30, 0x10, 0x00, 0x00, 0x12, 0x10, 0x00, 0x00};
  code.insert(code.end(), descriptor.begin(), descriptor.end());
  code.resize(0x30, 0x00);
  const EFI_GUID installed = EFI_PEI_READ_ONLY_VARIABLE2_PPI_GUID;
  const auto* guid = reinterpret_cast<const uint8_t*>(&installed);
  code.insert(code.end(), guid, guid + sizeof installed);
  const emu::EmulatedRun run = runEntry({.code = code, .relocations = {0x3005, 0x3024, 0x3028, 0x0000}});
  EXPECT_EQ(run.result.entryStatus, EFI_SUCCESS);
  EXPECT_EQ(run.result.violations,
            std::vector<std::string>{"notify EFI_PEI_READ_ONLY_VARIABLE2_PPI_GUID was delivered while the image was "
                                     "running, which the emulator cannot nest"});
  EXPECT_EQ(run.result.notifyStatuses, std::vector<EFI_STATUS>{emu::kCallAborted});
}

// sub esp, 100; mov [esp], eax; add esp, 100; xor eax, eax; ret
TEST(RunMeasures, InstructionsAndPeakStackOfACall) {
  const emu::EmulatedRun run =
      runEntry({.code = {0x83, 0xEC, 0x64, 0x89, 0x04, 0x24, 0x83, 0xC4, 0x64, 0x31, 0xC0, 0xC3}});
  EXPECT_THAT(run.result.violations, IsEmpty());
  EXPECT_EQ(run.result.entryStatus, EFI_SUCCESS);
  ASSERT_EQ(run.stats.size(), 1u);
  EXPECT_EQ(run.stats[0].function, "_ModuleEntryPoint");
  EXPECT_EQ(run.stats[0].instructions, 5u);
  EXPECT_EQ(run.stats[0].peakStack, 4u + 100u);  // the return address and the frame
  EXPECT_TRUE(run.stats[0].completed);
}

// A notification that loops is stopped at the bound of its call, and the
// calls together at the bound of the run; a call stopped at a bound counts
// exactly the bound.
TEST(RunBudget, InstructionsAreBoundPerCallAndOverTheWholeRun) {
  const emu::EmulatorLimits limits{.instructionsPerCall = 10000, .instructionsPerRun = 25000};
  const emu::EmulatedRun run = runWith(notifyingImage(1, {0xEB, 0xFE}), 4, limits);
  ASSERT_EQ(run.stats.size(), 5u);
  const uint64_t entry = run.stats[0].instructions;
  EXPECT_TRUE(run.stats[0].completed);
  const uint64_t expected[] = {entry, 10000, 10000, 25000 - 20000 - entry, 0};
  for (size_t i = 1; i < 5; ++i) {
    EXPECT_EQ(run.stats[i].instructions, expected[i]) << "call " << i;
    EXPECT_FALSE(run.stats[i].completed) << "call " << i;
  }
  const std::string perCall = "ran past the bound of 10000 instructions";
  const std::string perRun = "ran past the bound of 25000 instructions over the whole run";
  ASSERT_EQ(run.result.violations.size(), 4u);
  for (size_t i = 0; i < 4; ++i) {
    SCOPED_TRACE(run.result.violations[i]);
    EXPECT_NE(run.result.violations[i].find(i < 2 ? perCall : perRun), std::string::npos);
  }
}

TEST(RunBudget, TraceEventsAndGuestMemoryAreBoundOverTheWholeRun) {
  const struct {
    const char* name;
    std::vector<uint8_t> code;
    emu::EmulatorLimits limits;
    std::string violation;
    size_t (*events)(const sim::Trace&);
    size_t count;
  } cases[] = {
      {"port writes without end",
       {0xE6, 0xEB, 0xEB, 0xFC},  // out 0xeb, al; jmp back
       {.eventsPerRun = 100},
       "(image+0x1000): caused more than 100 port accesses, service calls and debug messages over the whole run",
       &countOf<sim::PortAccess>,
       100},
      {"SetMem of 4 KiB without end",
       {
           0x8B, 0x44, 0x24, 0x08,        // mov eax, [esp+8]
           0x8B, 0x00,                    // mov eax, [eax]
           0x6A, 0x00,                    // push 0
           0x68, 0x00, 0x10, 0x00, 0x00,  // push 0x1000
           0x68, 0x00, 0x00, 0x04, 0x00,  // push the stack's bottom
           0xFF, 0x50, 0x54,              // call [eax+0x54]: SetMem
           0x83, 0xC4, 0x0C,              // add esp, 12
           0xEB, 0xE6,                    // jmp back
       },
       {.guestBytesPerRun = 0x4000},
       "(PEI service SetMem, called from image+0x1015): the services read and wrote more than 16384 bytes of guest "
       "memory over the whole run",
       &countOf<sim::MemorySet>,
       4},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const emu::EmulatedRun run = runWith({.code = c.code, .relocations = {0x0000}}, 0, c.limits);
    ASSERT_EQ(run.result.violations.size(), 1u);
    EXPECT_NE(run.result.violations[0].find(c.violation), std::string::npos) << run.result.violations[0];
    EXPECT_EQ(c.events(run.result.trace), c.count);
  }
}

TEST(RunBudget, NotificationsBeyondTheBoardsBoundAreRefused) {
  const emu::EmulatedRun run = runWith(notifyingImage(100, {0x31, 0xC0, 0xC3}), 1, {});
  EXPECT_EQ(run.stats.size(), 1u + sim::kMaxNotifyRegistrations);
  EXPECT_EQ(run.result.violations.size(), 100u - sim::kMaxNotifyRegistrations);
  EXPECT_EQ(run.result.violations.back(), "NotifyPpi beyond the 64 registrations the board holds");
}

TEST(RunBudget, ImageLargerThanTheEmulatorMapsIsRefused) {
  try {
    runWith({.code = {0xC3}, .relocations = {0x0000}, .sizeOfImage = 16u << 20}, 0, {});
    ADD_FAILURE() << "mapped";
  } catch (const emu::ImageError& e) {
    EXPECT_EQ(std::string(e.what()), "image size 0x01000000 is more than the 1 MiB that the emulator maps");
  }
}

}  // namespace
}  // namespace velkor::test
