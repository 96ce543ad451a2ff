// Probing a block of guest code instruction by instruction.
#include "emu/isolation/TranslationProbe.h"

#include <csignal>

#include "emu/engine/Engine.h"
#include "emu/engine/GuestLayout.h"
#include "emu/isolation/IsolatedRun.h"
#include "emu/engine/RunningEngine.h"

namespace velkor::emu {

namespace {

// A block ends at a branch; no block of the shipped image is near this long.
constexpr unsigned kMaxInstructions = 256;
constexpr uint32_t kTrapFlag = 0x100;
constexpr uint32_t kReservedFlag = 0x2;

struct Walk {
  unsigned instructions = 0;
};

// Before each instruction runs: go on at the next one instead.
void skipInstruction(uc_engine* uc, uint64_t address, uint32_t size, void* data) {
  auto* walk = static_cast<Walk*>(data);
  const uint32_t next = static_cast<uint32_t>(address + size);
  uc_reg_write(uc, UC_X86_REG_EIP, &next);
  if (++walk->instructions == kMaxInstructions) uc_emu_stop(uc);
}

int walkBlock(const ModuleImage& image, uint32_t blockStart) {
  const std::vector<uint8_t> bytes = image.pe.loadedAt(layout::kImage);
  const uint32_t size = (static_cast<uint32_t>(bytes.size()) + layout::kPage - 1) & ~(layout::kPage - 1);
  Engine engine;
  engine.map(layout::kImage, size, UC_PROT_READ | UC_PROT_EXEC);
  engine.load(layout::kImage, bytes);
  Walk walk;
  uc_hook hook;
  if (uc_hook_add(engine.uc(), &hook, UC_HOOK_CODE, reinterpret_cast<void*>(&skipInstruction), &walk, layout::kImage,
                  layout::kImage + size - 1) != UC_ERR_OK) {
    return 1;
  }
  engine.setReg(UC_X86_REG_EFLAGS, kTrapFlag | kReservedFlag);
  const RunningEngine marked(engine.uc());
  uc_emu_start(engine.uc(), blockStart, layout::kImage + size, 0, 0);
  return 0;
}

}  // namespace

std::optional<uint32_t> untranslatableInstruction(const ModuleImage& image, uint32_t blockStart) {
  if (blockStart < layout::kImage || blockStart - layout::kImage >= image.pe.sizeOfImage) return std::nullopt;
  const IsolatedOutcome outcome = runIsolated([&] { return walkBlock(image, blockStart); });
  if (outcome.signal != SIGABRT) return std::nullopt;
  return outcome.eip;
}

}  // namespace velkor::emu
