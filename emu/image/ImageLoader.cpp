// The PE32 loader.
#include "emu/image/ImageLoader.h"

#include <cstring>
#include <filesystem>

#include "emu/image/ImageError.h"
#include "formats/FileIo.h"
#include "formats/HexText.h"
#include "formats/Limits.h"
#include "formats/RunnableImage.h"

namespace velkor::emu {

namespace {

using formats::hexNumber;

}  // namespace

LoadedImage loadPeImage(std::span<const uint8_t> file) {
  const formats::PeHeaders headers = formats::parsePeImage(file);
  formats::ImageLayout layout = formats::layOutPeImage(file, headers);
  LoadedImage image;
  image.entryRva = headers.addressOfEntryPoint;
  image.preferredBase = headers.imageBase;
  image.sizeOfImage = layout.sizeOfImage;
  image.sizeOfHeaders = headers.sizeOfHeaders;
  image.sections = std::move(layout.sections);
  image.memory = std::move(layout.memory);
  image.relocatable = layout.relocatable;
  image.fixups = std::move(layout.fixups);
  return image;
}

// Gives the first section in list order that covers the address, or null if none does; the pointer
// is into `sections` and lasts only while that vector is unchanged.
const PeSection* LoadedImage::sectionAt(uint32_t rva) const {
  for (const PeSection& s : sections) {
    // The first test keeps the subtraction from wrapping, and comparing the offset avoids an end
    // address that could overflow.
    if (rva >= s.rva && rva - s.rva < s.virtualSize) return &s;
  }
  return nullptr;
}

// Relocates a copy, so `memory` stays as linked and each call can choose another base.
std::vector<uint8_t> LoadedImage::loadedAt(uint32_t base) const {
  if (!relocatable && base != preferredBase) {
    throw ImageError("the image has no base relocations, so it cannot run at " + hexNumber(base, 8) +
                     " (linked at " + hexNumber(preferredBase, 8) + ")");
  }
  std::vector<uint8_t> out = memory;
  // Unsigned wrap-around handles a lower base too: from 0x400000 to 0x100000 delta is 0xFFD00000,
  // and a stored 0x401000 becomes 0x101000.
  const uint32_t delta = base - preferredBase;
  for (uint32_t at : fixups) {
    uint32_t value;
    // Copied bytewise because a fixup need not be aligned; four bytes must lie within the image at
    // each one.
    std::memcpy(&value, out.data() + at, sizeof value);
    value += delta;
    std::memcpy(out.data() + at, &value, sizeof value);
  }
  return out;
}

LoadedImage loadPeImageFile(const std::string& path) {
  std::error_code error;
  // With the error code passed, a failed lookup does not throw here but goes on to the read.
  if (std::filesystem::is_directory(path, error)) throw ImageError(path + ": is a directory, not an image file");
  const std::vector<uint8_t> bytes = formats::readFileBounded(path, formats::kMaxPeImageBytes);
  try {
    return loadPeImage(bytes);
  } catch (const ImageError& e) {
    throw ImageError(path + ": " + e.what());
  }
}

}  // namespace velkor::emu
