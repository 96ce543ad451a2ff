// Reading the headers and section table of a PE32 image.
#include "tools/pack/PeImage.h"

#include "tools/pack/PackError.h"

namespace velkor::pack {

namespace {

// Decodes the headers of a PE32 file into a PeImage by following its chain of offsets: DOS header,
// PE signature, file header, optional header, data directories, section table. Each stage gives
// the position or count the next one needs, so the reads must stay in this order. The two
// looksLike functions are cheap signature tests for choosing a format and prove nothing about the
// rest of the data.
constexpr std::uint16_t kDosSignature = 0x5A4D;  // "MZ"
constexpr std::uint32_t kPeSignature = 0x4550;   // "PE\0\0"
constexpr std::uint16_t kPe32Magic = 0x010B;
constexpr std::size_t kDosNewHeaderOffset = 0x3C;
constexpr std::size_t kFileHeaderSize = 20;
constexpr std::size_t kSectionHeaderSize = 40;
constexpr std::size_t kOptionalHeaderDirectoriesOffset = 96;

std::string sectionName(ByteView file, std::size_t offset) {
  std::string name;
  // A name that fills all 8 bytes has no terminator, so the loop bound ends it; a shorter one such
  // as ".text" stops at its first zero byte.
  for (std::size_t i = 0; i < 8; ++i) {
    char c = static_cast<char>(readU8(file, offset + i, "section name"));
    if (c == 0) break;
    name.push_back(c);
  }
  return name;
}

}  // namespace

// The size test comes first so that empty or one-byte data gives false instead of an out-of-range
// read.
bool looksLikePeImage(ByteView data) { return data.size() >= 2 && data[0] == 'M' && data[1] == 'Z'; }

bool looksLikeTeImage(ByteView data) { return data.size() >= 2 && data[0] == 'V' && data[1] == 'Z'; }

PeImage parsePeImage(ByteView file) {
  if (readU16(file, 0, "DOS header") != kDosSignature) throw PackError("not a PE image: no MZ signature");
  std::size_t peOffset = readU32(file, kDosNewHeaderOffset, "PE header offset");
  if (readU32(file, peOffset, "PE signature") != kPeSignature) throw PackError("not a PE image: no PE signature");

  PeImage image;
  // The file header follows the 4-byte signature: with peOffset 0x80 it starts at 0x84, and the
  // optional header 20 bytes later at 0x98.
  std::size_t fileHeader = peOffset + 4;
  image.machine = readU16(file, fileHeader, "machine");
  std::size_t sectionCount = readU16(file, fileHeader + 2, "section count");
  std::size_t optionalSize = readU16(file, fileHeader + 16, "optional header size");

  std::size_t optional = fileHeader + kFileHeaderSize;
  // Must precede the field reads below, whose offsets hold for PE32; the 64-bit form places the
  // image base elsewhere.
  if (readU16(file, optional, "optional header magic") != kPe32Magic) {
    throw PackError("not a 32-bit PE image: optional header magic is not 0x10b");
  }
  image.addressOfEntryPoint = readU32(file, optional + 16, "entry point");
  image.baseOfCode = readU32(file, optional + 20, "base of code");
  image.imageBase = readU32(file, optional + 28, "image base");
  image.sectionAlignment = readU32(file, optional + 32, "section alignment");
  image.fileAlignment = readU32(file, optional + 36, "file alignment");
  image.sizeOfHeaders = readU32(file, optional + 60, "size of headers");
  image.subsystem = readU16(file, optional + 68, "subsystem");
  std::size_t directoryCount = readU32(file, optional + 92, "directory count");
  // The count is bounded first, which keeps the index into directories in range and the product
  // small. Sixteen entries need 96 + 16 * 8 = 224 bytes of optional header.
  if (directoryCount > kDirectoryCount || kOptionalHeaderDirectoriesOffset + directoryCount * 8 > optionalSize) {
    throw PackError("malformed PE image: " + std::to_string(directoryCount) +
                    " data directories do not fit the optional header");
  }
  for (std::size_t i = 0; i < directoryCount; ++i) {
    std::size_t entry = optional + kOptionalHeaderDirectoriesOffset + i * 8;
    image.directories[i] = {readU32(file, entry, "data directory"), readU32(file, entry + 4, "data directory")};
  }

  // Uses the size the file declares, not a fixed one: an optional header at 0x98 with 224 bytes
  // puts the table at 0x178.
  image.sectionTableOffset = optional + optionalSize;
  for (std::size_t i = 0; i < sectionCount; ++i) {
    std::size_t header = image.sectionTableOffset + i * kSectionHeaderSize;
    PeSection section;
    section.name = sectionName(file, header);
    section.virtualSize = readU32(file, header + 8, "section header");
    section.virtualAddress = readU32(file, header + 12, "section header");
    section.rawSize = readU32(file, header + 16, "section header");
    section.rawOffset = readU32(file, header + 20, "section header");
    section.characteristics = readU32(file, header + 36, "section header");
    // Testing the offset first keeps the subtraction from wrapping. In a 1000-byte file, offset
    // 900 leaves 100 bytes, so a raw size of 200 is refused.
    if (section.rawOffset > file.size() || file.size() - section.rawOffset < section.rawSize) {
      throw PackError("malformed PE image: data of section " + section.name + " lies past the end of the file");
    }
    image.sections.push_back(section);
  }
  return image;
}

}  // namespace velkor::pack
