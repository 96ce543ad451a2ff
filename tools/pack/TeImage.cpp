// The PE32 to TE conversion.
#include "tools/pack/TeImage.h"

#include "tools/pack/PackError.h"
#include "tools/pack/PeImage.h"

namespace velkor::pack {

namespace {

// Builds a TE image in one forward pass: the PE headers are parsed, whatever the shorter header
// cannot express is refused, and then the TE fields are appended in order, followed by the rest of
// the file from the section table on. The checks come before any output, and the narrowing casts
// in the header writer depend on them.
constexpr std::uint16_t kTeSignature = 0x5A56;  // "VZ"
constexpr std::size_t kTeHeaderSize = 40;

// The data directories by index, for messages.
// clang-format off
constexpr const char* kDirectoryNames[kDirectoryCount] = {
    "export", "import", "resource", "exception", "certificate", "base relocation", "debug", "architecture",
    "global pointer", "TLS", "load configuration", "bound import", "import address", "delay import", "CLR", "reserved"};
// clang-format on

void checkConvertible(const PeImage& image) {
  for (std::size_t i = 0; i < kDirectoryCount; ++i) {
    bool kept = i == kDirectoryBaseRelocation || i == kDirectoryDebug;
    // Presence is judged by size alone, so an entry with an address but size 0 passes and is left
    // out of the output.
    if (!kept && image.directories[i].size != 0) {
      throw PackError(std::string("the PE image has a ") + kDirectoryNames[i] +
                      " directory, which a TE image cannot carry");
    }
  }
  // The count is stored in one byte: 255 still fits, while 256 would be written as 0.
  if (image.sections.size() > 0xFF) throw PackError("the PE image has more than 255 sections");
  if (image.subsystem > 0xFF) throw PackError("the PE subsystem " + hex(image.subsystem) + " does not fit a TE header");
  // This offset becomes the 16-bit count of stripped bytes, and at least 40 must go to make room
  // for the new header. With a table at 0x178, 376 bytes go and 40 come, so data at 0x1000 moves
  // to 0xEB0.
  if (image.sectionTableOffset < kTeHeaderSize || image.sectionTableOffset > 0xFFFF) {
    throw PackError("the PE headers (" + hex(image.sectionTableOffset) + " bytes) cannot be stripped into a TE header");
  }
  for (const PeSection& section : image.sections) {
    // A section without raw data takes no room in the file, so its offset does not matter.
    if (section.rawSize != 0 && section.rawOffset != section.virtualAddress) {
      throw PackError("section " + section.name + " lies at file offset " + hex(section.rawOffset) + " but address " +
                      hex(section.virtualAddress) + ", so its TE image could not run in place");
    }
  }
}

}  // namespace

Bytes convertPeToTe(ByteView peFile) {
  PeImage image = parsePeImage(peFile);
  checkConvertible(image);

  Bytes te;
  appendU16(te, kTeSignature);
  appendU16(te, image.machine);
  appendU8(te, static_cast<std::uint8_t>(image.sections.size()));
  appendU8(te, static_cast<std::uint8_t>(image.subsystem));
  appendU16(te, static_cast<std::uint16_t>(image.sectionTableOffset));
  appendU32(te, image.addressOfEntryPoint);
  appendU32(te, image.baseOfCode);
  appendU64(te, image.imageBase);
  for (std::size_t index : {kDirectoryBaseRelocation, kDirectoryDebug}) {
    appendU32(te, image.directories[index].rva);
    appendU32(te, image.directories[index].size);
  }
  appendBytes(te, peFile.subspan(image.sectionTableOffset));
  return te;
}

}  // namespace velkor::pack
