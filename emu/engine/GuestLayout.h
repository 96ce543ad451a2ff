// Where things live in the guest's 32-bit address space. The first page
// and the page under the stack stay unmapped, so that a NULL access or a
// stack overflow stops the run instead of corrupting something.
#pragma once

#include <cstdint>

#include "sim/model/HobMemory.h"

namespace velkor::emu::layout {

inline constexpr uint32_t kPage = 0x1000;

// The PEI services table with the pointer to it that the module receives,
// the two PPIs and the trigger PPI; read-only to the module.
inline constexpr uint32_t kTables = 0x00020000;
inline constexpr uint32_t kPeiServices = kTables;  // EFI_PEI_SERVICES**
inline constexpr uint32_t kServicesTable = kTables + 0x010;
inline constexpr uint32_t kVariablePpi = kTables + 0x100;
inline constexpr uint32_t kSmbusPpi = kTables + 0x140;
inline constexpr uint32_t kTriggerPpi = kTables + 0x180;

// The descriptor table of the flat 32-bit segments a PEI core runs in, in
// the same read-only page: a null descriptor, then flat data at selector
// 0x08 and flat code at 0x10, each marked accessed so that loading it
// writes nothing.
inline constexpr uint32_t kGdt = kTables + 0x800;
inline constexpr uint16_t kFlatDataSelector = 0x08;
inline constexpr uint16_t kFlatCodeSelector = 0x10;

// One page of RET instructions: every slot of the tables points at its own
// byte here, where a hook runs the board's operation before the RET
// returns to the caller.
inline constexpr uint32_t kTraps = 0x00030000;
inline constexpr uint32_t kServiceTraps = kTraps;
inline constexpr uint32_t kVariableTraps = kTraps + 0x40;
inline constexpr uint32_t kSmbusTraps = kTraps + 0x80;
inline constexpr uint32_t kTrapsEnd = kTraps + 0x100;
// Where the module's calls return to the PEI core: the run ends there.
inline constexpr uint32_t kReturnToCore = kTraps + 0x800;

// What the trap page holds: a RET in each slot, HLT everywhere else, so
// that a jump to any other byte stops the run.
inline constexpr uint8_t kRetOpcode = 0xC3;
inline constexpr uint8_t kHltOpcode = 0xF4;

// The stack grows down from its top; the page below its bottom is the
// guard.
inline constexpr uint32_t kStackBottom = 0x00040000;

inline constexpr uint32_t kHobMemory = 0x00080000;
static_assert(sim::HobMemory::kSize == 0x10000);

inline constexpr uint32_t kImage = 0x00100000;
// The most of an image the emulator maps. PEIMs are tens of KiB; the bound
// keeps the mapping, and every run over it, small.
inline constexpr uint32_t kMaxImageSize = 1u << 20;

}  // namespace velkor::emu::layout
