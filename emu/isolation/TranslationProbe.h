// Which instruction of a block of guest code the CPU emulation library
// cannot translate. The library translates a whole block before running
// any of it, so a run that dies there knows only where the block begins.
// The probe walks the block from there in a child process, one
// instruction at a time (the trap flag makes every block one instruction
// long) and skipping each rather than running it, until the library gives
// up.
#pragma once

#include <cstdint>
#include <optional>

#include "emu/image/ModuleImage.h"

namespace velkor::emu {

// The guest address of the instruction, or nothing when the block, as the
// image holds it, translates.
std::optional<uint32_t> untranslatableInstruction(const ModuleImage& image, uint32_t blockStart);

}  // namespace velkor::emu
