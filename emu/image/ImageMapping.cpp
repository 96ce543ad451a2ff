// Mapping the image.
#include "emu/image/ImageMapping.h"

#include <string>
#include <vector>

#include "emu/engine/GuestLayout.h"
#include "emu/image/ImageError.h"
#include "formats/HexText.h"

namespace velkor::emu {

namespace {

using layout::kPage;

uint32_t roundUpToPage(uint32_t size) { return (size + kPage - 1) & ~(kPage - 1); }

// Read always; execute and write where a section on the page asks for it.
uint32_t pagePermissions(const LoadedImage& pe, uint32_t page) {
  uint32_t perms = UC_PROT_READ;
  for (const PeSection& s : pe.sections) {
    if (s.rva >= page + kPage || s.rva + s.virtualSize <= page) continue;
    if (s.characteristics & kSectionExecute) perms |= UC_PROT_EXEC;
    if (s.characteristics & kSectionWrite) perms |= UC_PROT_WRITE;
  }
  return perms;
}

}  // namespace

// One mapping for each run of pages with the same permissions: changing
// the protection of a part of a mapping copies the whole mapping.
uint32_t mapImage(Engine& engine, const LoadedImage& pe) {
  if (pe.sizeOfImage > layout::kMaxImageSize) {
    throw ImageError("image size " + formats::hexNumber(pe.sizeOfImage, 8) + " is more than the " +
                     std::to_string(layout::kMaxImageSize >> 20) + " MiB that the emulator maps");
  }
  const std::vector<uint8_t> bytes = pe.loadedAt(layout::kImage);
  const uint32_t size = roundUpToPage(pe.sizeOfImage);
  for (uint32_t page = 0; page < size;) {
    const uint32_t perms = pagePermissions(pe, page);
    uint32_t end = page + kPage;
    while (end < size && pagePermissions(pe, end) == perms) end += kPage;
    engine.map(layout::kImage + page, end - page, perms);
    page = end;
  }
  engine.load(layout::kImage, bytes);
  return size;
}

}  // namespace velkor::emu
