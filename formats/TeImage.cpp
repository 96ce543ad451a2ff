// Reading TE images and the PE32 to TE conversion.
#include "formats/TeImage.h"

#include "formats/HexText.h"

namespace velkor::formats {

namespace {


// Converts a PE32 image to a TE image and reads TE headers back. convertPeToTe parses the PE
// headers, has checkConvertible refuse what the smaller header cannot hold, then writes 40 bytes
// of header followed by the file from its section table on. Section headers keep their PE file
// offsets, so parseTeImage subtracts the bytes removed to find each section's data. The field
// order written and the offsets read must change together.
constexpr std::uint16_t kTeSignature = 0x5A56;  // "VZ"

// The data directories by index, for messages.
// clang-format off
constexpr const char* kDirectoryNames[kDirectoryCount] = {
    "export", "import", "resource", "exception", "certificate", "base relocation", "debug", "architecture",
    "global pointer", "TLS", "load configuration", "bound import", "import address", "delay import", "CLR", "reserved"};
// clang-format on

void checkConvertible(const PeHeaders& image) {
  // A TE header has room for two directories only. Any other one with a nonzero size would be lost
  // without notice, so it stops the conversion.
  for (std::size_t i = 0; i < kDirectoryCount; ++i) {
    const bool kept = i == kDirectoryBaseRelocation || i == kDirectoryDebug;
    if (!kept && image.directories[i].size != 0) {
      throw FormatError(std::string("the PE image has a ") + kDirectoryNames[i] +
                        " directory, which a TE image cannot carry");
    }
  }
  // This limit and the next two are what make the narrowing casts in convertPeToTe lossless: 8
  // bits for the section count and the subsystem, 16 for the stripped size.
  if (image.sections.size() > 0xFF) throw FormatError("the PE image has more than 255 sections");
  if (image.subsystem > 0xFF) {
    throw FormatError("the PE subsystem " + hexNumber(image.subsystem) + " does not fit a TE header");
  }
  if (image.sectionTableOffset < kTeHeaderSize || image.sectionTableOffset > 0xFFFF) {
    throw FormatError("the PE headers (" + hexNumber(image.sectionTableOffset) +
                      " bytes) cannot be stripped into a TE header");
  }
  for (const PeSection& section : image.sections) {
    if (storedSize(section) != 0 && section.rawOffset < image.sectionTableOffset) {
      throw FormatError("section " + section.name + " lies at file offset " + hexNumber(section.rawOffset) +
                        ", inside the headers a TE image strips");
    }
    // The section data is copied unmoved, so running in place needs each file offset to equal the
    // address. A section with no raw data has nothing to place.
    if (section.rawSize != 0 && section.rawOffset != section.rva) {
      throw FormatError("section " + section.name + " lies at file offset " + hexNumber(section.rawOffset) +
                        " but address " + hexNumber(section.rva) + ", so its TE image could not run in place");
    }
  }
}

}  // namespace

TeHeaders parseTeImage(ByteView file) {
  const ByteReader in(file);
  if (!looksLikeTeImage(file)) throw FormatError("not a TE image: no VZ signature");
  in.require(0, kTeHeaderSize, "TE header");
  TeHeaders te;
  te.machine = in.u16(2, "machine");
  if (te.machine != kMachineI386) {
    throw FormatError("machine " + hexNumber(te.machine, 4) + ", expected 0x014c (i386)");
  }
  const std::uint8_t sectionCount = in.u8(4, "section count");
  te.subsystem = in.u8(5, "subsystem");
  te.strippedSize = in.u16(6, "stripped size");
  te.addressOfEntryPoint = in.u32(8, "entry point");
  te.baseOfCode = in.u32(12, "base of code");
  te.imageBase = in.u64(16, "image base");
  te.baseRelocations = {in.u32(24, "data directory"), in.u32(28, "data directory")};
  te.debug = {in.u32(32, "data directory"), in.u32(36, "data directory")};
  // Without this check the subtraction for `removed` below would wrap to a huge number.
  if (te.strippedSize < kTeHeaderSize) {
    throw FormatError("stripped size " + hexNumber(te.strippedSize) + " is smaller than the TE header");
  }
  in.require(kTeHeaderSize, kPeSectionHeaderSize * sectionCount, "section table");
  const std::uint64_t removed = te.strippedSize - kTeHeaderSize;
  for (std::uint8_t i = 0; i < sectionCount; ++i) {
    const PeSection section = readSectionHeader(in, kTeHeaderSize + kPeSectionHeaderSize * i);
    if (storedSize(section) != 0) {
      // A raw offset counts from the start of the PE file. With a stripped size of 440, 400 bytes
      // are gone, so raw offset 544 is found at 144 here, and one below 400 has no place in the
      // file.
      if (section.rawOffset < removed) {
        throw FormatError("section " + section.name + " lies at " + hexNumber(section.rawOffset) +
                          ", inside the stripped headers");
      }
      in.require(section.rawOffset - removed, storedSize(section), "data of section " + section.name);
    }
    te.sections.push_back(section);
  }
  return te;
}

Bytes convertPeToTe(ByteView peFile) {
  const PeHeaders image = parsePeImage(peFile);
  checkConvertible(image);
  ByteWriter te;
  te.u16(kTeSignature)
      .u16(image.machine)
      .u8(static_cast<std::uint8_t>(image.sections.size()))
      .u8(static_cast<std::uint8_t>(image.subsystem))
      .u16(static_cast<std::uint16_t>(image.sectionTableOffset))
      .u32(image.addressOfEntryPoint)
      .u32(image.baseOfCode)
      .u64(image.imageBase);
  // Base relocations come first, then debug, as parseTeImage reads them at 24 and 32. These 16
  // bytes bring the header to 40, where the section table must start.
  for (std::size_t index : {kDirectoryBaseRelocation, kDirectoryDebug}) {
    te.u32(image.directories[index].rva).u32(image.directories[index].size);
  }
  return te.append(peFile.subspan(image.sectionTableOffset)).take();
}

}  // namespace velkor::formats
