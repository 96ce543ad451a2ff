// Our loader for the 32-bit PE image: headers and sections laid out as in
// memory, and the base relocations the image holds (HIGHLOW, with ABSOLUTE
// as padding). The formats library reads the file and checks it as the
// packers do (formats/RunnableImage.h); anything the loader cannot run is
// an ImageError.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "formats/PeImage.h"

namespace velkor::emu {

using formats::kSectionExecute;
using formats::kSectionWrite;
using formats::PeSection;

struct LoadedImage {
  uint32_t preferredBase = 0;
  uint32_t entryRva = 0;
  uint32_t sizeOfImage = 0;
  uint32_t sizeOfHeaders = 0;
  std::vector<PeSection> sections;  // a virtual size of 0 taken as the raw size
  std::vector<uint8_t> memory;      // sizeOfImage bytes as linked, at preferredBase
  bool relocatable = false;         // it has a base relocation directory
  std::vector<uint32_t> fixups;     // RVAs of the 32-bit HIGHLOW fixups

  // The image's bytes relocated to run at `base`; an image without base
  // relocations runs only where it was linked (ImageError otherwise).
  std::vector<uint8_t> loadedAt(uint32_t base) const;
  // The section whose memory holds `rva`, or nullptr.
  const PeSection* sectionAt(uint32_t rva) const;
};

// Parses the bytes of a PE32 file. Throws ImageError, e.g. "machine 0x8664
// (x64), expected 0x014c (i386)".
LoadedImage loadPeImage(std::span<const uint8_t> file);

// Reads (at most the 16 MiB an image may have) and parses a file; the
// message then begins with its path.
LoadedImage loadPeImageFile(const std::string& path);

}  // namespace velkor::emu
