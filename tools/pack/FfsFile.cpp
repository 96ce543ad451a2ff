// Building PEIM sections and the FFS file around them.
#include "tools/pack/FfsFile.h"

#include <string>

#include "tools/pack/PackError.h"

namespace velkor::pack {

namespace {

// Wraps raw data in sections and joins finished sections into a firmware file, all as growing byte
// vectors. The user-interface and version bodies are data for makeSection, whose results go to
// makeFfsFile in the order they are to lie in the file. makeFfsFile appends a header with zero
// placeholders and fills in size and checksums once the contents are known. checkFfsFile reads the
// same fields back and throws at the first mismatch, so a change to the offsets here affects both
// directions.
constexpr std::size_t kSectionHeaderSize = 4;
constexpr std::size_t kSectionAlignment = 4;
constexpr std::uint32_t kMaxSize24 = 0xFFFFFF;
constexpr std::uint8_t kAttributeChecksum = 0x40;
constexpr std::uint8_t kStateHeaderConstruction = 0x01;
constexpr std::uint8_t kStateHeaderValid = 0x02;
constexpr std::uint8_t kStateDataValid = 0x04;
constexpr std::size_t kHeaderChecksumOffset = 16;
constexpr std::size_t kFileChecksumOffset = 17;
constexpr std::size_t kAttributesOffset = 19;
constexpr std::size_t kSizeOffset = 20;

// The header checksum covers the header with the state byte and the data
// checksum taken as zero, so that neither changes it.
std::uint8_t headerChecksum(ByteView header) {
  // Copies kFfsHeaderSize bytes without a length check, so callers must pass at least a whole
  // header; checkFfsFile tests that first.
  Bytes copy(header.begin(), header.begin() + kFfsHeaderSize);
  copy[kHeaderChecksumOffset] = 0;
  copy[kFileChecksumOffset] = 0;
  copy[kFfsStateOffset] = 0;
  return checksum8(copy);
}

void appendUtf16Text(Bytes& out, std::string_view text) {
  for (char c : text) {
    // Bytes of 0x80 and above are refused whether char is signed (negative, so below 0x20) or
    // unsigned (above 0x7E), so the cast below cannot sign-extend.
    if (c < 0x20 || c > 0x7E) throw PackError("'" + std::string(text) + "' is not printable ASCII text");
    appendU16(out, static_cast<std::uint16_t>(c));
  }
  appendU16(out, 0);
}

}  // namespace

Bytes makeSection(SectionType type, ByteView data) {
  // The stored size counts the header too: 10 bytes of data give 14, and empty data gives 4.
  std::size_t size = kSectionHeaderSize + data.size();
  if (size > kMaxSize24) throw PackError("a section of " + std::to_string(size) + " bytes does not fit a 24-bit size");
  Bytes section;
  appendU24(section, static_cast<std::uint32_t>(size));
  appendU8(section, static_cast<std::uint8_t>(type));
  appendBytes(section, data);
  return section;
}

Bytes userInterfaceBody(std::string_view text) {
  Bytes body;
  appendUtf16Text(body, text);
  return body;
}

Bytes versionBody(std::uint16_t buildNumber, std::string_view text) {
  Bytes body;
  appendU16(body, buildNumber);
  appendUtf16Text(body, text);
  return body;
}

Bytes makeFfsFile(const GuidBytes& name, std::uint8_t fileType, const std::vector<Bytes>& sections) {
  Bytes file(name.begin(), name.end());
  appendU8(file, 0);  // header checksum, below
  appendU8(file, 0);  // data checksum, below
  appendU8(file, fileType);
  appendU8(file, kAttributeChecksum);
  appendU24(file, 0);  // size, below
  appendU8(file, kStateHeaderConstruction | kStateHeaderValid | kStateDataValid);
  for (std::size_t i = 0; i < sections.size(); ++i) {
    // Padding goes between sections, not after the last. With sections of 14 and 8 bytes, the
    // first fills offsets 24 to 37, padding brings the file to 40, and it ends at 48.
    if (i != 0) padTo(file, kSectionAlignment, 0);
    appendBytes(file, sections[i]);
  }
  if (file.size() > kMaxSize24) {
    throw PackError("a file of " + std::to_string(file.size()) + " bytes does not fit a 24-bit size");
  }
  file[kSizeOffset] = static_cast<std::uint8_t>(file.size());
  file[kSizeOffset + 1] = static_cast<std::uint8_t>(file.size() >> 8);
  file[kSizeOffset + 2] = static_cast<std::uint8_t>(file.size() >> 16);
  // The size bytes must be in place by now because this checksum covers them; the data checksum
  // can follow, as headerChecksum takes it as zero.
  file[kHeaderChecksumOffset] = headerChecksum(file);
  file[kFileChecksumOffset] = checksum8(ByteView(file).subspan(kFfsHeaderSize));
  return file;
}

void checkFfsFile(ByteView file, std::string_view source) {
  std::string where(source);
  if (file.size() < kFfsHeaderSize) throw PackError(where + " is too short for an FFS file header");
  std::uint32_t size = readU24(file, kSizeOffset, "file size");
  if (size != file.size()) {
    throw PackError(where + " holds " + std::to_string(file.size()) + " bytes but its header says " +
                    std::to_string(size));
  }
  if (headerChecksum(file) != file[kHeaderChecksumOffset]) throw PackError(where + " has a bad header checksum");
  bool checksummed = (file[kAttributesOffset] & kAttributeChecksum) != 0;
  // Without the checksum attribute the contents are not summed, and the field must hold the fixed
  // value 0xAA.
  std::uint8_t expected = checksummed ? checksum8(file.subspan(kFfsHeaderSize)) : 0xAA;
  if (file[kFileChecksumOffset] != expected) throw PackError(where + " has a bad data checksum");
}

}  // namespace velkor::pack
