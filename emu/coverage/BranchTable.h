// The functions of the firmware image's code, from its link map, and each
// conditional branch in them, from their disassembly (capstone): where it
// is, where it goes when taken, and where it falls through to.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "emu/image/ModuleImage.h"

namespace velkor::emu {

struct ImageFunction {
  std::string name;  // as the link map names it, plainly
  uint32_t rva;
  uint32_t end;  // the next symbol, or the end of its section
};

struct ConditionalBranch {
  uint32_t rva;
  uint32_t target;       // taken
  uint32_t fallthrough;  // not taken: the next instruction
  std::string text;      // "jne 0x2f7"
};

// Where one instruction of those functions begins, and its length.
struct ImageInstruction {
  uint32_t rva;
  uint32_t size;
};

// The ways a branch can go, as bits.
inline constexpr uint8_t kWentOn = 1;    // fell through, not taken
inline constexpr uint8_t kWentAway = 2;  // taken

// The symbols of the link map that lie in executable sections, by RVA.
// Throws ImageError without a link map.
std::vector<ImageFunction> imageFunctions(const ModuleImage& image);

// Every conditional jump (Jcc, JCXZ/JECXZ, LOOP*) in those functions, by
// RVA. Throws ImageError where the disassembler cannot read the code.
std::vector<ConditionalBranch> conditionalBranches(const ModuleImage& image);

// Every instruction of those functions, by RVA. Throws ImageError where
// the disassembler cannot read the code.
std::vector<ImageInstruction> imageInstructions(const ModuleImage& image);

}  // namespace velkor::emu
