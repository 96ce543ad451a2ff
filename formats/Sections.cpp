// Reading and writing sections.
#include "formats/Sections.h"

#include <algorithm>

#include "formats/FfsLayout.h"
#include "formats/HexText.h"
#include "formats/Limits.h"
#include "formats/OutsideText.h"

namespace velkor::formats {

namespace {

using namespace ffs;

// Walks a section stream into small offset-and-size records, and builds streams from section
// bodies. readSections proves that each record lies inside its stream, and readGuidedSection and
// userInterfaceName index the bytes on the strength of that, so they need the same stream the
// records came from. On the writing side a body from userInterfaceBody or versionBody goes through
// makeSection for its header, then through joinSections or joinSectionsAligned for its place. The
// functions share no state, and malformed input ends in a FormatError.
bool isPrintableAscii(char c) { return c >= 0x20 && c <= 0x7E; }

void appendUtf16Text(ByteWriter& out, std::string_view text) {
  // The whole text is checked before anything is written, so each char below is exactly one UTF-16
  // unit. Bytes of 0x80 and up fail whether char is signed or not.
  if (!std::all_of(text.begin(), text.end(), isPrintableAscii)) {
    throw FormatError("'" + terminalText(text) + "' is not printable ASCII text");
  }
  for (char c : text) out.u16(static_cast<std::uint16_t>(c));
  out.u16(0);
}

}  // namespace

std::vector<SectionInfo> readSections(ByteView stream, const std::string& where) {
  const ByteReader in(stream, "section stream");
  if (stream.size() > kMaxFlashImageBytes) {
    throw FormatError(where + ": a section stream of " + hexNumber(stream.size()) + " bytes is over the limit");
  }
  std::vector<SectionInfo> sections;
  // Alignment happens only on the way to the next section, so the last one may end the stream
  // without padding: at steps past the size and the loop ends.
  for (std::size_t at = 0; at < stream.size(); at = alignUp(at, kSectionAlignment)) {
    if (stream.size() - at < kSectionHeaderSize) {
      throw FormatError(where + ": stray bytes after the last section at " + hexNumber(at));
    }
    SectionInfo s;
    s.offset = static_cast<std::uint32_t>(at);
    s.type = in.u8(at + 3, "section type");
    s.size = in.u24(at, "section size");
    s.headerSize = kSectionHeaderSize;
    if (s.size == kSize24Escape) {
      if (!in.fits(at, kSectionHeader2Size)) {
        throw FormatError(where + ": section at " + hexNumber(at) + " is cut short in its extended header");
      }
      s.headerSize = kSectionHeader2Size;
      s.size = in.u32(at + kSectionHeaderSize, "section extended size");
    }
    // The lower bound also keeps the walk moving, as a size of 0 would read the same header again.
    // Comparing with the bytes left, not with a sum, cannot overflow.
    if (s.size < s.headerSize || s.size > stream.size() - at) {
      throw FormatError(where + ": section at " + hexNumber(at) + " of size " + hexNumber(s.size) + " does not fit");
    }
    if (sections.size() == kMaxImageItems) {
      throw FormatError(where + ": more than " + std::to_string(kMaxImageItems) + " sections");
    }
    sections.push_back(s);
    at += s.size;
  }
  return sections;
}

GuidedSection readGuidedSection(ByteView stream, const SectionInfo& section, const std::string& where) {
  const ByteReader in(stream, "section stream");
  GuidedSection g;
  std::size_t fields = section.dataOffset();
  if (section.dataSize() < kGuidedHeaderFields) {
    throw FormatError(where + ": GUID-defined section too short for its header");
  }
  g.definition = Guid::at(in, fields, "section GUID");
  // The stored offset counts from the start of the section's own header, so adding section.offset
  // makes it an offset in the stream.
  g.dataOffset = section.offset + in.u16(fields + kGuidedDataOffset, "section data offset");
  g.attributes = in.u16(fields + kGuidedDataOffset + 2, "section attributes");
  // Data may start exactly at the section's end, which leaves it empty, but not within the header
  // fields just read.
  if (g.dataOffset < fields + kGuidedHeaderFields || g.dataOffset > section.end()) {
    throw FormatError(where + ": GUID-defined section has its data outside itself");
  }
  return g;
}

Bytes makeSection(std::uint8_t type, ByteView data) {
  ByteWriter out;
  const std::uint64_t size = kSectionHeaderSize + data.size();
  // A size equal to the escape value must take the extended form too, or readSections would take
  // it for the escape.
  if (size < kSize24Escape) {
    out.u24(static_cast<std::uint32_t>(size)).u8(type);
  } else {
    const std::uint64_t extended = kSectionHeader2Size + data.size();
    if (extended > UINT32_MAX) throw FormatError("a section of " + hexNumber(extended) + " bytes does not fit 32 bits");
    out.u24(kSize24Escape).u8(type).u32(static_cast<std::uint32_t>(extended));
  }
  return out.append(data).take();
}

Bytes joinSections(const std::vector<Bytes>& sections) {
  ByteWriter out;
  // Padding goes before each section, so none follows the last: sections of 5 and 8 bytes give 16
  // bytes, the second at offset 8.
  for (const Bytes& section : sections) out.alignTo(kSectionAlignment, 0).append(section);
  return out.take();
}

Bytes joinSectionsAligned(const std::vector<Bytes>& sections, std::size_t aligned, std::int64_t baseOffset,
                          std::size_t alignment) {
  ByteWriter out;
  for (std::size_t i = 0; i < sections.size(); ++i) {
    out.alignTo(kSectionAlignment, 0);
    if (i == aligned) {
      const auto a = static_cast<std::int64_t>(alignment);
      // Where the image base would fall without a pad. baseOffset is negative when more headers
      // were stripped than the TE header takes up, so base can be negative too.
      const std::int64_t base = static_cast<std::int64_t>(out.size() + kSectionHeaderSize) + baseOffset;
      // The inner remainder is brought into 0 to a - 1 first, as % keeps the sign of a negative
      // base. With 20 bytes written, baseOffset -400 and alignment 32, base is -376, its remainder
      // 8 and the pad 24, which moves the base to -352, a multiple of 32.
      auto pad = static_cast<std::size_t>((a - ((base % a) + a) % a) % a);
      // A pad section holds at least its header.
      if (pad != 0 && pad < kSectionHeaderSize) pad += alignment;
      if (pad % kSectionAlignment != 0) throw FormatError("the image base cannot be aligned by a pad section");
      if (pad != 0) out.append(makeSection(kSectionRaw, Bytes(pad - kSectionHeaderSize, 0)));
    }
    out.append(sections[i]);
  }
  return out.take();
}

std::optional<std::string> userInterfaceName(ByteView stream, const std::vector<SectionInfo>& sections) {
  auto ui = std::find_if(sections.begin(), sections.end(),
                         [](const SectionInfo& s) { return s.type == kSectionUserInterface; });
  if (ui == sections.end()) return std::nullopt;
  std::string name;
  // A missing terminator or an odd last byte is tolerated: the loop takes whole 16-bit units up to
  // the section's end.
  for (std::size_t at = ui->dataOffset(); at + 1 < ui->end(); at += 2) {
    const std::uint16_t c = static_cast<std::uint16_t>(stream[at] | stream[at + 1] << 8);
    if (c == 0) break;
    name += c >= 0x20 && c < 0x7F ? static_cast<char>(c) : '?';
  }
  return name;
}

Bytes userInterfaceBody(std::string_view text) {
  ByteWriter body;
  appendUtf16Text(body, text);
  return body.take();
}

Bytes versionBody(std::uint16_t buildNumber, std::string_view text) {
  ByteWriter body;
  body.u16(buildNumber);
  appendUtf16Text(body, text);
  return body.take();
}

std::string sectionTypeName(std::uint8_t type) {
  static constexpr struct {
    std::uint8_t type;
    const char* name;
  } kNames[] = {
      {0x01, "compression"}, {0x02, "guid-defined"}, {0x03, "disposable"}, {0x10, "pe32"},
      {0x11, "pic"},         {0x12, "te"},           {0x13, "dxe-depex"},  {0x14, "version"},
      {0x15, "user-interface"}, {0x16, "compatibility16"}, {0x17, "volume-image"}, {0x18, "freeform-subtype-guid"},
      {0x19, "raw"},         {0x1B, "pei-depex"},    {0x1C, "mm-depex"},
  };
  for (const auto& n : kNames) {
    if (n.type == type) return n.name;
  }
  return "type " + hexNumber(type);
}

}  // namespace velkor::formats
