// Reading and writing sections.
#include "tools/velkor-fv/Sections.h"

#include <algorithm>

#include "tools/velkor-fv/FfsFormat.h"
#include "tools/velkor-fv/FvError.h"

namespace velkor::fv {

namespace {

using namespace ffs;

// Splits a byte stream into its sections and looks inside some of them, and also builds single
// sections. readSections does the walk and checks that each section fits. The other readers take
// the SectionInfo it yields together with the same stream, because its offsets count from that
// stream's start.
constexpr std::uint16_t kDosSignature = 0x5A4D;  // "MZ"
constexpr std::uint32_t kPeSignature = 0x4550;   // "PE\0\0"
constexpr std::uint16_t kTeSignature = 0x5A56;   // "VZ"
constexpr std::size_t kDosNewHeaderOffset = 0x3C;
constexpr std::size_t kPeSectionAlignment = 24 + 32;  // signature, file header, then in the optional header
constexpr std::size_t kTeStrippedSize = 6;
constexpr std::size_t kTeHeaderSize = 40;

}  // namespace

std::vector<SectionInfo> readSections(ByteView stream, const std::string& where) {
  std::vector<SectionInfo> sections;
  // The rounding comes before the bounds test, so a section of 0x15 bytes at 0 puts the next
  // header at 0x18, and a last section without padding still ends the loop.
  for (std::size_t at = 0; at < stream.size(); at = alignUp(at, kSectionAlignment)) {
    if (stream.size() - at < kSectionHeaderSize) {
      throw FvError(where + ": stray bytes after the last section at " + hex(at));
    }
    SectionInfo s;
    s.offset = at;
    s.type = read8(stream, at + 3, "section type");
    s.size = read24(stream, at, "section size");
    s.headerSize = kSectionHeaderSize;
    // The escape value in the 24-bit field means that the real size is the 32-bit value after the
    // short header.
    if (s.size == kSize24Escape) {
      s.headerSize = kSectionHeader2Size;
      s.size = read32(stream, at + kSectionHeaderSize, "section extended size");
    }
    // The lower bound makes each step move forward and keeps size minus headerSize from wrapping
    // in imageAlignment. The upper one subtracts, so a huge size cannot overflow a sum.
    if (s.size < s.headerSize || s.size > stream.size() - at) {
      throw FvError(where + ": section at " + hex(at) + " of size " + hex(s.size) + " does not fit");
    }
    sections.push_back(s);
    at += s.size;
  }
  return sections;
}

GuidedSection readGuidedSection(ByteView stream, const SectionInfo& section, const std::string& where) {
  GuidedSection g;
  std::size_t fields = section.dataOffset();
  if (section.size < section.headerSize + kGuidedHeaderFields) {
    throw FvError(where + ": GUID-defined section too short for its header");
  }
  g.definition = Guid::at(stream, fields, "section GUID");
  // The stored offset counts from the section's own header: 0x18 in a section at 0x40 gives 0x58
  // in the stream.
  g.dataOffset = section.offset + read16(stream, fields + kGuidedDataOffset, "section data offset");
  // Data starting exactly at the section's end is accepted as empty.
  if (g.dataOffset < fields + kGuidedHeaderFields || g.dataOffset > section.end()) {
    throw FvError(where + ": GUID-defined section has its data outside itself");
  }
  return g;
}

Bytes makeSection(std::uint8_t type, ByteView data) {
  std::size_t size = kSectionHeaderSize + data.size();
  // The escape value itself is refused too, since a reader would look for an extended size.
  if (size >= kSize24Escape) throw FvError("a section of " + hex(size) + " bytes needs an extended header");
  Bytes section(kSectionHeaderSize, 0);
  writeLe(section, 0, 3, size);
  section[3] = type;
  // No padding is added, so a caller joining sections must align the next one.
  section.insert(section.end(), data.begin(), data.end());
  return section;
}

std::optional<std::string> userInterfaceName(ByteView stream, const std::vector<SectionInfo>& sections) {
  auto ui = std::find_if(sections.begin(), sections.end(),
                         [](const SectionInfo& s) { return s.type == kSectionUserInterface; });
  if (ui == sections.end()) return std::nullopt;
  std::string name;
  // Text without a terminator ends with the section, and an odd last byte is ignored.
  for (std::size_t at = ui->dataOffset(); at + 1 < ui->end(); at += 2) {
    std::uint16_t c = read16(stream, at, "user-interface text");
    if (c == 0) break;
    name += c >= 0x20 && c < 0x7F ? static_cast<char>(c) : '?';
  }
  return name;
}

ImageAlignment imageAlignment(ByteView stream, const SectionInfo& section, std::size_t minimumAlignment,
                              const std::string& where) {
  ByteView image = stream.subspan(section.dataOffset(), section.size - section.headerSize);
  ImageAlignment a{0, minimumAlignment};
  if (section.type == kSectionTe) {
    if (read16(image, 0, "TE signature") != kTeSignature) throw FvError(where + ": TE section holds no TE image");
    // Signed, because the result is usually negative: with 0x1B8 bytes stripped it is 40 - 440 =
    // -400, a base before the section's data.
    a.baseOffset = static_cast<std::int64_t>(kTeHeaderSize) - read16(image, kTeStrippedSize, "TE stripped size");
    return a;
  }
  if (read16(image, 0, "DOS signature") != kDosSignature) throw FvError(where + ": PE32 section holds no PE image");
  std::size_t pe = read32(image, kDosNewHeaderOffset, "PE header offset");
  if (read32(image, pe, "PE signature") != kPeSignature) throw FvError(where + ": PE32 section holds no PE image");
  std::size_t sectionAlignment = read32(image, pe + kPeSectionAlignment, "PE section alignment");
  // Clearing the lowest set bit leaves zero only for a power of two: 0x1800 & 0x17FF is 0x1000 and
  // is refused. Zero would pass that test, hence its own.
  if (sectionAlignment == 0 || (sectionAlignment & (sectionAlignment - 1)) != 0) {
    throw FvError(where + ": PE section alignment " + hex(sectionAlignment) + " is not a power of two");
  }
  a.alignment = std::max(minimumAlignment, sectionAlignment);
  return a;
}

}  // namespace velkor::fv
