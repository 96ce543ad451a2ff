// Small PE32 images built by the tests, for what the shipped image never
// does: faulting, looping, calling services it has no business with, or
// being malformed.
#pragma once

#include <cstdint>
#include <vector>

#include "emu/RunEmulated.h"

namespace velkor::test {

inline constexpr uint32_t kTinyCodeRva = 0x1000;  // .text; the entry point is its first byte

struct TinyImage {
  std::vector<uint8_t> code = {};
  uint16_t machine = 0x014C;
  uint16_t magic = 0x010B;
  // Entries of one base relocation block for the page at kTinyCodeRva;
  // empty: the image has no .reloc section.
  std::vector<uint16_t> relocations = {};
  bool imports = false;
};

std::vector<uint8_t> buildTinyImage(const TinyImage& image);

// Runs the image's entry point on the default board, with no delivery. An
// image without fixups still gets a relocation block (one ABSOLUTE entry),
// as it is loaded away from 0.
emu::EmulatedRun runTinyEntry(TinyImage image, emu::EmulatorLimits limits);

}  // namespace velkor::test
