// Reading the headers, section table and base relocations of a PE32 image.
#include "formats/PeImage.h"

#include <algorithm>

#include "formats/HexText.h"
#include "formats/Limits.h"

namespace velkor::formats {

namespace {


// Turns the headers of a PE32 file into plain fields and a section list, and separately reads
// relocation blocks from an image already laid out in memory. The parser works from the DOS header
// to the PE signature, file header, optional header and section table, since each gives the
// position or size of what follows. Its range checks on the headers and section data are what
// later copying relies on. The two halves use different offsets: parsing uses file positions,
// fixups use RVAs.
constexpr std::uint16_t kMagicPe32 = 0x010B;
constexpr std::uint16_t kMagicPe32Plus = 0x020B;
constexpr std::size_t kDosHeaderSize = 0x40;
// These last four bytes of the DOS header hold the file offset of the PE signature.
constexpr std::size_t kDosNewHeaderOffset = 0x3C;
constexpr std::size_t kCoffHeaderSize = 20;
constexpr std::size_t kOptionalHeaderFixedSize = kOptionalHeaderDirectoriesOffset;
constexpr unsigned kRelocationAbsolute = 0;
constexpr unsigned kRelocationHighLow = 3;

// Serves the error text alone; the parser accepts just kMachineI386.
const char* machineName(std::uint16_t machine) {
  switch (machine) {
    case 0x8664:
      return "x64";
    case 0xAA64:
      return "AArch64";
    case 0x01C4:
      return "ARM Thumb-2";
    case 0x0EBC:
      return "EFI byte code";
    default:
      return "unknown";
  }
}

const char* relocationName(unsigned type) {
  switch (type) {
    case 1:
      return "HIGH";
    case 2:
      return "LOW";
    case 4:
      return "HIGHADJ";
    case 10:
      return "DIR64";
    default:
      return "unknown";
  }
}

}  // namespace

// Reads one 40-byte entry. The fields between offsets 24 and 36 are passed over because nothing
// here uses them.
PeSection readSectionHeader(const ByteReader& in, std::uint64_t header) {
  const ByteView rawName = in.bytes(header, 8, "section name");
  PeSection section;
  // A name of exactly eight characters has no terminating zero; the search then stops at the end
  // of the field.
  section.name.assign(rawName.begin(), std::find(rawName.begin(), rawName.end(), std::uint8_t{0}));
  section.virtualSize = in.u32(header + 8, "section header");
  section.rva = in.u32(header + 12, "section header");
  section.rawSize = in.u32(header + 16, "section header");
  section.rawOffset = in.u32(header + 20, "section header");
  section.characteristics = in.u32(header + 36, "section header");
  return section;
}

std::uint32_t storedSize(const PeSection& section) {
  // Raw data is usually padded to the file alignment. A raw size of 0x200 with a virtual size of
  // 0x1A4 gives 0x1A4, and a virtual size of zero gives the full 0x200.
  return section.virtualSize == 0 ? section.rawSize : std::min(section.rawSize, section.virtualSize);
}

bool looksLikePeImage(ByteView data) { return data.size() >= 2 && data[0] == 'M' && data[1] == 'Z'; }

bool looksLikeTeImage(ByteView data) { return data.size() >= 2 && data[0] == 'V' && data[1] == 'Z'; }

PeHeaders parsePeImage(ByteView file) {
  const ByteReader in(file);
  if (!looksLikePeImage(file)) throw FormatError("not a PE image: no MZ signature");
  in.require(0, kDosHeaderSize, "DOS header");
  const std::uint32_t peOffset = in.u32(kDosNewHeaderOffset, "DOS header");
  in.require(peOffset, 4 + kCoffHeaderSize, "PE signature and file header");
  // The characters "PE" and two zero bytes, read as a little-endian number.
  if (in.u32(peOffset, "PE signature") != 0x00004550) {
    throw FormatError("not a PE image: no PE signature at " + hexNumber(peOffset));
  }
  PeHeaders image;
  const std::uint64_t coff = peOffset + 4ull;
  image.machine = in.u16(coff, "machine");
  // Tested before the optional header, so an x64 file is refused for its machine and not for its
  // PE32+ magic.
  if (image.machine != kMachineI386) {
    throw FormatError("machine " + hexNumber(image.machine, 4) + " (" + machineName(image.machine) +
                      "), expected 0x014c (i386)");
  }
  const std::uint16_t sectionCount = in.u16(coff + 2, "section count");
  image.timeDateStamp = in.u32(coff + 4, "time stamp");
  image.symbolTableOffset = in.u32(coff + 8, "symbol table offset");
  const std::uint16_t optionalSize = in.u16(coff + 16, "optional header size");
  const std::uint64_t optional = coff + kCoffHeaderSize;
  image.optionalHeaderOffset = static_cast<std::size_t>(optional);
  const std::uint16_t magic = in.u16(optional, "optional header");
  // PE32+ has a 64-bit image base and no base-of-data field, so the fixed offsets used below would
  // misread it.
  if (magic == kMagicPe32Plus) throw FormatError("optional header magic 0x20b (PE32+), expected 0x10b (PE32)");
  if (magic != kMagicPe32) throw FormatError("optional header magic " + hexNumber(magic) + ", expected 0x10b (PE32)");
  // The fixed part is 96 bytes, which covers each field read below up to the directory count at
  // 92.
  if (optionalSize < kOptionalHeaderFixedSize) {
    throw FormatError("optional header of " + std::to_string(optionalSize) + " bytes, too short for PE32");
  }
  in.require(optional, optionalSize, "optional header");

  image.addressOfEntryPoint = in.u32(optional + 16, "entry point");
  image.baseOfCode = in.u32(optional + 20, "base of code");
  image.imageBase = in.u32(optional + 28, "image base");
  image.sectionAlignment = in.u32(optional + 32, "section alignment");
  image.fileAlignment = in.u32(optional + 36, "file alignment");
  image.sizeOfImage = in.u32(optional + 56, "image size");
  image.sizeOfHeaders = in.u32(optional + 60, "size of headers");
  image.checksum = in.u32(optional + 64, "checksum");
  image.subsystem = in.u16(optional + 68, "subsystem");
  const std::uint32_t directoryCount = in.u32(optional + 92, "directory count");
  // Sixteen directories need 96 + 128 = 224 bytes. The multiplication is 64-bit because a count of
  // 0x20000000 would wrap to zero in 32 bits and pass.
  if (kOptionalHeaderFixedSize + 8ull * directoryCount > optionalSize) {
    throw FormatError("optional header too short for its " + std::to_string(directoryCount) + " data directories");
  }
  if (!isPowerOfTwo(image.sectionAlignment) || image.sectionAlignment > kMaxPeImageBytes) {
    throw FormatError("section alignment " + hexNumber(image.sectionAlignment) +
                      " is not a power of two of at most 16 MiB");
  }
  // Directories past the sixteenth are ignored, as the array has no place for them; missing ones
  // keep their zero values.
  for (std::size_t i = 0; i < std::min<std::size_t>(directoryCount, kDirectoryCount); ++i) {
    const std::uint64_t at = optional + kOptionalHeaderFixedSize + 8 * i;
    image.directories[i] = {in.u32(at, "data directory"), in.u32(at + 4, "data directory")};
  }
  // layOutPeImage copies this many bytes from the file without checking again.
  in.require(0, image.sizeOfHeaders, "headers");

  // The table starts after the optional header's declared size, which may be larger than its
  // directories need.
  image.sectionTableOffset = static_cast<std::size_t>(optional + optionalSize);
  in.require(image.sectionTableOffset, kPeSectionHeaderSize * sectionCount, "section table");
  for (std::uint16_t i = 0; i < sectionCount; ++i) {
    const PeSection section = readSectionHeader(in, image.sectionTableOffset + kPeSectionHeaderSize * i);
    // Checks the same number of bytes that placeSections later copies, so padding cut off the end
    // of the file does no harm.
    in.require(section.rawOffset, storedSize(section), "data of section " + section.name);
    image.sections.push_back(section);
  }
  return image;
}

// Walks the blocks in the laid-out image because the directory and the targets are both RVAs. The
// fixups come back in block order, unsorted and with duplicates kept.
std::vector<std::uint32_t> highLowFixups(ByteView memory, const DataDirectory& directory) {
  const ByteReader in(memory, "image");
  // The sum is taken in 64 bits so that a large RVA plus size cannot wrap round to a small number.
  if (static_cast<std::uint64_t>(directory.rva) + directory.size > memory.size()) {
    throw FormatError("the base relocations (RVA " + hexNumber(directory.rva) + ", " + hexNumber(directory.size) +
                      " bytes) lie outside the image");
  }
  std::vector<std::uint32_t> fixups;
  const std::uint64_t end = static_cast<std::uint64_t>(directory.rva) + directory.size;
  for (std::uint64_t block = directory.rva; block < end;) {
    if (end - block < 8) throw FormatError("base relocation block at RVA " + hexNumber(block) + " is cut short");
    const std::uint32_t page = in.u32(block, "base relocation block");
    const std::uint32_t blockSize = in.u32(block + 4, "base relocation block");
    // The size includes the 8-byte block header. A size of zero would keep the loop on the same
    // block, and an odd one would split a two-byte entry.
    if (blockSize < 8 || blockSize % 2 != 0 || blockSize > end - block) {
      throw FormatError("base relocation block at RVA " + hexNumber(block) + " has a bad size " + hexNumber(blockSize));
    }
    for (std::uint64_t at = block + 8; at < block + blockSize; at += 2) {
      const std::uint16_t entry = in.u16(at, "base relocation");
      // The top four bits are the type and the low twelve the offset in the page. Entry 0x3014
      // with page 0x1000 is type 3 at RVA 0x1014.
      const unsigned type = entry >> 12;
      const std::uint64_t target = static_cast<std::uint64_t>(page) + (entry & 0x0FFF);
      // Padding is skipped before the range check, since its computed target means nothing.
      if (type == kRelocationAbsolute) continue;
      if (type != kRelocationHighLow) {
        throw FormatError("unsupported base relocation type " + std::to_string(type) + " (" + relocationName(type) +
                          ") at RVA " + hexNumber(target));
      }
      // All four bytes of the patched word must fit, not just the first.
      if (target + 4 > memory.size()) {
        throw FormatError("base relocation at RVA " + hexNumber(target) + " lies outside the image");
      }
      fixups.push_back(static_cast<std::uint32_t>(target));
    }
    block += blockSize;
  }
  return fixups;
}

}  // namespace velkor::formats
