// The PE32 loader.
#include "emu/image/ImageLoader.h"

#include <algorithm>
#include <cstring>
#include <filesystem>

#include "emu/image/ImageError.h"
#include "formats/FileIo.h"
#include "formats/HexText.h"
#include "formats/Limits.h"

namespace velkor::emu {

namespace {

using formats::hexNumber;

}  // namespace

LoadedImage loadPeImage(std::span<const uint8_t> file) {
  const formats::PeHeaders headers = formats::parsePeImage(file);
  if (headers.directories[formats::kDirectoryImport].size != 0) {
    throw ImageError("the image imports from other images, which a PEIM cannot");
  }
  LoadedImage image;
  image.entryRva = headers.addressOfEntryPoint;
  image.preferredBase = headers.imageBase;
  image.sizeOfImage = headers.sizeOfImage;
  image.sizeOfHeaders = headers.sizeOfHeaders;
  if (image.sizeOfImage == 0 || image.sizeOfImage > formats::kMaxPeImageBytes) {
    throw ImageError("image size " + hexNumber(image.sizeOfImage) + " out of range (1 byte to 16 MiB)");
  }
  if (image.sizeOfHeaders > image.sizeOfImage) throw ImageError("headers larger than the image");

  image.memory.assign(image.sizeOfImage, 0);
  std::memcpy(image.memory.data(), file.data(), image.sizeOfHeaders);
  for (PeSection section : headers.sections) {
    if (section.virtualSize == 0) section.virtualSize = section.rawSize;
    if (static_cast<uint64_t>(section.rva) + section.virtualSize > image.sizeOfImage) {
      throw ImageError("section " + section.name + " (RVA " + hexNumber(section.rva) + ", " +
                       hexNumber(section.virtualSize) + " bytes) lies outside the " + hexNumber(image.sizeOfImage) +
                       "-byte image");
    }
    const uint32_t copied = std::min(section.rawSize, section.virtualSize);
    std::memcpy(image.memory.data() + section.rva, file.data() + section.rawOffset, copied);
    image.sections.push_back(section);
  }

  const PeSection* entry = image.sectionAt(image.entryRva);
  if (entry == nullptr || (entry->characteristics & kSectionExecute) == 0) {
    throw ImageError("the entry point " + hexNumber(image.entryRva) + " is not in an executable section");
  }
  const formats::DataDirectory relocations = headers.directories[formats::kDirectoryBaseRelocation];
  image.relocatable = relocations.size != 0;
  if (image.relocatable) image.fixups = formats::highLowFixups(image.memory, relocations);
  return image;
}

const PeSection* LoadedImage::sectionAt(uint32_t rva) const {
  for (const PeSection& s : sections) {
    if (rva >= s.rva && rva - s.rva < s.virtualSize) return &s;
  }
  return nullptr;
}

std::vector<uint8_t> LoadedImage::loadedAt(uint32_t base) const {
  if (!relocatable && base != preferredBase) {
    throw ImageError("the image has no base relocations, so it cannot run at " + hexNumber(base, 8) +
                     " (linked at " + hexNumber(preferredBase, 8) + ")");
  }
  std::vector<uint8_t> out = memory;
  const uint32_t delta = base - preferredBase;
  for (uint32_t at : fixups) {
    uint32_t value;
    std::memcpy(&value, out.data() + at, sizeof value);
    value += delta;
    std::memcpy(out.data() + at, &value, sizeof value);
  }
  return out;
}

LoadedImage loadPeImageFile(const std::string& path) {
  std::error_code error;
  if (std::filesystem::is_directory(path, error)) throw ImageError(path + ": is a directory, not an image file");
  const std::vector<uint8_t> bytes = formats::readFileBounded(path, formats::kMaxPeImageBytes);
  try {
    return loadPeImage(bytes);
  } catch (const ImageError& e) {
    throw ImageError(path + ": " + e.what());
  }
}

}  // namespace velkor::emu
