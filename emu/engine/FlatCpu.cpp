// Setting up the CPU's segments, control register and x87 unit.
#include "emu/engine/FlatCpu.h"

#include <cstdint>
#include <stdexcept>
#include <string>

#include "emu/engine/GuestLayout.h"

namespace velkor::emu {

namespace {

// A segment descriptor: base 0, limit 4 GiB in pages, 32-bit.
struct Descriptor {
  uint16_t limitLow = 0xFFFF;
  uint16_t baseLow = 0;
  uint8_t baseMiddle = 0;
  uint8_t access;
  uint8_t limitHighAndFlags = 0xCF;  // 4 KiB granularity, 32-bit, limit bits 16-19 all ones
  uint8_t baseHigh = 0;
};
static_assert(sizeof(Descriptor) == 8);

constexpr uint8_t kDataAccess = 0x93;  // present, ring 0, read/write data, accessed
constexpr uint8_t kCodeAccess = 0x9B;  // present, ring 0, execute/read code, accessed
constexpr Descriptor kGdtEntries[] = {{0, 0, 0, 0, 0, 0}, {.access = kDataAccess}, {.access = kCodeAccess}};
static_assert(layout::kFlatDataSelector == 1 * sizeof(Descriptor));
static_assert(layout::kFlatCodeSelector == 2 * sizeof(Descriptor));

constexpr uint32_t kCr0 = 0x00000033;    // PE, MP, ET, NE
constexpr uint32_t kFpuControl = 0x037F;  // all exceptions masked, extended precision, round to nearest
constexpr uint32_t kFpuTagsEmpty = 0xFFFF;

void write(Engine& engine, int id, const void* value, const char* what) {
  const uc_err error = uc_reg_write(engine.uc(), id, value);
  if (error != UC_ERR_OK) throw std::runtime_error(std::string("unicorn: cannot set ") + what + ": " + uc_strerror(error));
}

}  // namespace

void setUpFlatCpu(Engine& engine) {
  engine.load(layout::kGdt, std::span(reinterpret_cast<const uint8_t*>(kGdtEntries), sizeof kGdtEntries));
  const uc_x86_mmr gdtr{0, layout::kGdt, sizeof kGdtEntries - 1, 0};
  write(engine, UC_X86_REG_GDTR, &gdtr, "the descriptor table");
  const uint32_t code = layout::kFlatCodeSelector, data = layout::kFlatDataSelector;
  write(engine, UC_X86_REG_CS, &code, "CS");
  for (int id : {UC_X86_REG_SS, UC_X86_REG_DS, UC_X86_REG_ES, UC_X86_REG_FS, UC_X86_REG_GS}) {
    write(engine, id, &data, "a data segment");
  }
  const uint64_t cr0 = kCr0;
  write(engine, UC_X86_REG_CR0, &cr0, "CR0");
  write(engine, UC_X86_REG_FPCW, &kFpuControl, "the x87 control word");
  write(engine, UC_X86_REG_FPTAG, &kFpuTagsEmpty, "the x87 tags");
}

}  // namespace velkor::emu
