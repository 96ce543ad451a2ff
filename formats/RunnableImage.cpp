// The checks of an image that is to run, on its memory layout.
#include "formats/RunnableImage.h"

#include <algorithm>
#include <cstring>

#include "formats/HexText.h"
#include "formats/Limits.h"
#include "formats/TeImage.h"

namespace velkor::formats {

namespace {

// Lays an image out as it would sit in memory and accepts it if the sections, entry point and
// relocations fit there. PE and TE images share the same steps: check the size, take zeroed
// memory, place the sections, then check the entry and read the fixups. That order matters,
// because the last step looks up the placed sections and reads relocation blocks from the filled
// memory. Refusals travel as FormatError.
const PeSection* sectionAt(const std::vector<PeSection>& sections, std::uint32_t rva) {
  for (const PeSection& s : sections) {
    if (rva >= s.rva && rva - s.rva < s.virtualSize) return &s;
  }
  return nullptr;
}

// Runs before the memory is allocated, and takes 64 bits so that a TE image's computed end is
// judged before it is narrowed.
void checkImageSize(std::uint64_t size) {
  if (size == 0 || size > kMaxPeImageBytes) {
    throw FormatError("image size " + hexNumber(size) + " out of range (1 byte to 16 MiB)");
  }
}

// Copies each section's stored data (from `dataStart` plus its raw offset
// in `file`) to its RVA, each checked to lie within the image.
void placeSections(ImageLayout& layout, const std::vector<PeSection>& sections, ByteView file,
                   std::int64_t dataShift) {
  // Each section is taken by value, so the size adjusted here reaches the layout and leaves the
  // parsed headers as they were.
  for (PeSection section : sections) {
    // Without this, sectionAt would find no address inside a section whose virtual size is zero.
    if (section.virtualSize == 0) section.virtualSize = section.rawSize;
    if (static_cast<std::uint64_t>(section.rva) + section.virtualSize > layout.sizeOfImage) {
      throw FormatError("section " + section.name + " (RVA " + hexNumber(section.rva) + ", " +
                        hexNumber(section.virtualSize) + " bytes) lies outside the " +
                        hexNumber(layout.sizeOfImage) + "-byte image");
    }
    // Whatever the virtual size has beyond this stays zero from the allocation.
    const std::uint32_t copied = std::min(section.rawSize, section.virtualSize);
    if (copied != 0) {
      std::memcpy(layout.memory.data() + section.rva,
                  file.data() + static_cast<std::int64_t>(section.rawOffset) + dataShift, copied);
    }
    layout.sections.push_back(section);
  }
}

void checkEntryAndRelocations(ImageLayout& layout, std::uint32_t entryRva, const DataDirectory& relocations) {
  const PeSection* entry = sectionAt(layout.sections, entryRva);
  if (entry == nullptr || (entry->characteristics & kSectionExecute) == 0) {
    throw FormatError("the entry point " + hexNumber(entryRva) + " is not in an executable section");
  }
  layout.relocatable = relocations.size != 0;
  // An empty directory leaves the image marked as not relocatable, with no fixups.
  if (layout.relocatable) layout.fixups = highLowFixups(layout.memory, relocations);
}

void checkTeImage(ByteView file) {
  const TeHeaders te = parseTeImage(file);
  // The size is taken from the furthest section end: sections at 0x1000 of 0x200 bytes and at
  // 0x2000 of 0x80 give 0x2080. With no sections it stays zero and is refused.
  std::uint64_t end = 0;
  for (const PeSection& s : te.sections) {
    end = std::max<std::uint64_t>(end, std::uint64_t{s.rva} + (s.virtualSize == 0 ? s.rawSize : s.virtualSize));
  }
  checkImageSize(end);
  ImageLayout layout;
  layout.sizeOfImage = static_cast<std::uint32_t>(end);
  layout.memory.assign(layout.sizeOfImage, 0);
  // parseTeImage found each section's data at its raw offset less the
  // headers the TE header stands for.
  placeSections(layout, te.sections, file, -static_cast<std::int64_t>(te.strippedSize - kTeHeaderSize));
  checkEntryAndRelocations(layout, te.addressOfEntryPoint, te.baseRelocations);
}

}  // namespace

// `headers` must come from parsePeImage on this same `file`, whose range checks cover the reads
// made here.
ImageLayout layOutPeImage(ByteView file, const PeHeaders& headers) {
  if (headers.directories[kDirectoryImport].size != 0) {
    throw FormatError("the image imports from other images, which a PEIM cannot");
  }
  checkImageSize(headers.sizeOfImage);
  // Keeps the header copy below within the new memory.
  if (headers.sizeOfHeaders > headers.sizeOfImage) throw FormatError("headers larger than the image");
  ImageLayout layout;
  layout.sizeOfImage = headers.sizeOfImage;
  layout.memory.assign(layout.sizeOfImage, 0);
  std::memcpy(layout.memory.data(), file.data(), headers.sizeOfHeaders);
  placeSections(layout, headers.sections, file, 0);
  checkEntryAndRelocations(layout, headers.addressOfEntryPoint, headers.directories[kDirectoryBaseRelocation]);
  return layout;
}

// Whatever lacks the TE signature goes to the PE parser, which refuses it in its own words. The
// layout is dropped, since reaching the end is the answer.
void checkRunnableImage(ByteView file) {
  if (looksLikeTeImage(file)) {
    checkTeImage(file);
  } else {
    layOutPeImage(file, parsePeImage(file));
  }
}

}  // namespace velkor::formats
