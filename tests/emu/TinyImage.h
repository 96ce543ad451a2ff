// Small PE32 images built by the tests, for what the shipped image never
// does: faulting, looping, calling services it has no business with, or
// being malformed.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "emu/frontend/RunEmulated.h"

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
  // SizeOfImage; 0: just the sections.
  uint32_t sizeOfImage = 0;
};

std::vector<uint8_t> buildTinyImage(const TinyImage& image);

// Appends a 32-bit immediate or address to guest code, little-endian.
void appendU32(std::vector<uint8_t>& code, uint32_t value);

// Room enough for any tiny image's run: instructions and stack.
inline constexpr emu::EmulatorLimits kTinyLimits{10000, 0x4000};

// Runs the image's entry point on the default board, with no delivery. An
// image without fixups still gets a relocation block (one ABSOLUTE entry),
// as it is loaded away from 0.
emu::EmulatedRun runTinyEntry(TinyImage image, emu::EmulatorLimits limits);

// An image whose entry point calls NotifyPpi `registrations` times with one
// descriptor for the trigger PPI, whose notification runs `handler` (at
// most 32 bytes, at kTinyNotifyRva).
inline constexpr uint32_t kTinyNotifyRva = kTinyCodeRva + 0x20;
TinyImage notifyingImage(uint32_t registrations, const std::vector<uint8_t>& handler);

// A link map for a tiny image of at least 0x40 bytes of code:
// _ModuleEntryPoint at kTinyCodeRva and ObserveDebugText at its last byte.
inline constexpr uint32_t kTinyObserverRva = kTinyCodeRva + 0x3F;
std::string tinyLinkMap();

}  // namespace velkor::test
