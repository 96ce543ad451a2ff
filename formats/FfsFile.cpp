// FFS file headers, checksums and states.
#include "formats/FfsFile.h"

#include <algorithm>
#include <array>

#include "formats/Checksum.h"
#include "formats/FfsLayout.h"
#include "formats/HexText.h"

namespace velkor::formats {

namespace {

using namespace ffs;

// The header checksum is taken with the state and data-checksum bytes as zero.
std::uint8_t headerChecksum(ByteView header) {
  // Subtracting the three bytes from the full sum gives the same result modulo 256 as zeroing
  // them, without copying the header. The negated sum then brings the remaining bytes to zero: a
  // sum of 0x30 gives a checksum of 0xD0.
  std::uint8_t sum = static_cast<std::uint8_t>(sum8(header) - header[kFileHeaderChecksum] - header[kFileDataChecksum] -
                                               header[kFileState]);
  return static_cast<std::uint8_t>(-sum);
}

}  // namespace

namespace {

// The data alignment that the attribute bits declare.
std::size_t declaredAlignment(std::uint8_t attributes) {
  // Indexed by the three-bit code. The steps are uneven, so the value has to be looked up rather
  // than shifted.
  static constexpr std::size_t kAlignments[] = {1, 16, 128, 512, 1024, 4096, 32768, 65536};
  unsigned code = (attributes & kFileDataAlignmentMask) >> kFileDataAlignmentShift;
  // The second alignment bit switches to plain powers of two above the table: attributes 0x02 give
  // code 0 and 128 KiB, 0x3A gives code 7 and 16 MiB.
  if (attributes & kFileDataAlignment2) return std::size_t{1} << (17 + code);
  return kAlignments[code];
}

}  // namespace

std::size_t FileHeader::dataAlignment() const { return declaredAlignment(attributes); }

std::uint8_t dataAlignmentAttributes(std::size_t alignment) {
  // Candidates are tried in ascending alignment, the table before the large range, so the first
  // match is the smallest that suffices. A request for 32 passes over 1 and 16 and settles on 128,
  // code 2, attributes 0x10.
  for (std::uint8_t large : {std::uint8_t{0}, kFileDataAlignment2}) {
    for (unsigned code = 0; code <= (kFileDataAlignmentMask >> kFileDataAlignmentShift); ++code) {
      const auto attributes = static_cast<std::uint8_t>(large | (code << kFileDataAlignmentShift));
      if (std::max(declaredAlignment(attributes), kFileAlignment) >= alignment) return attributes;
    }
  }
  throw FormatError("a data alignment of " + hexNumber(alignment) + " cannot be declared");
}

FileHeader readFileHeader(ByteView data, std::size_t offset, std::uint8_t eraseByte, bool allowLarge,
                          const std::string& where) {
  const ByteReader in(data);
  if (!in.fits(offset, kFileHeaderSize)) {
    // An offset past the end reports 0 bytes, since the unsigned subtraction would wrap.
    throw FormatError(where + ": " + hexNumber(offset > data.size() ? 0 : data.size() - offset) +
                      " bytes, too short for an FFS file header");
  }
  FileHeader h;
  h.offset = offset;
  h.name = Guid::at(in, offset, "file name");
  h.type = in.u8(offset + kFileType, "file type");
  h.attributes = in.u8(offset + kFileAttributes, "file attributes");
  // Undoes the polarity, so 0xF8 in a volume erased to 0xFF becomes 0x07 and callers can test
  // states without knowing the erase byte.
  h.state = stateForPolarity(in.u8(offset + kFileState, "file state"), eraseByte);
  h.size = in.u24(offset + kFileSize, "file size");
  h.headerSize = kFileHeaderSize;
  if (h.attributes & kFileLarge) {
    if (!allowLarge) throw FormatError(where + ": large file in a volume that cannot hold one");
    if (!in.fits(offset, kFileHeader2Size)) throw FormatError(where + ": too short for a large-file header");
    h.headerSize = kFileHeader2Size;
    const std::uint64_t extended = in.u64(offset + kFileExtendedSize, "file extended size");
    // Compared as 64 bits before the narrowing cast below, so no high bits can be lost. The
    // extended size replaces the 24-bit one read above.
    if (extended > data.size() - offset) {
      throw FormatError(where + ": file size " + hexNumber(extended) + " does not fit its container");
    }
    h.size = static_cast<std::size_t>(extended);
  }
  // Needs the final headerSize: for a large file the sum also covers the extended size field.
  if (headerChecksum(data.subspan(offset, h.headerSize)) != data[offset + kFileHeaderChecksum]) {
    throw FormatError(where + ": bad file header checksum");
  }
  // The lower bound keeps dataSize() from wrapping below zero, and the upper one keeps end()
  // within the data.
  if (h.size < h.headerSize || h.size > data.size() - offset) {
    throw FormatError(where + ": file size " + hexNumber(h.size) + " does not fit its container");
  }
  return h;
}

// Expects the same bytes the header was read from, because header.offset is relative to them.
bool dataChecksumHolds(ByteView data, const FileHeader& header) {
  std::uint8_t stored = data[header.offset + kFileDataChecksum];
  if ((header.attributes & kFileChecksummed) == 0) return stored == kFileFixedChecksum;
  return static_cast<std::uint8_t>(sum8(data.subspan(header.dataOffset(), header.dataSize())) + stored) == 0;
}

void sealFile(std::span<std::uint8_t> file, std::uint8_t eraseByte) {
  const bool large = (file[kFileAttributes] & kFileLarge) != 0;
  const std::size_t headerSize = large ? kFileHeader2Size : kFileHeaderSize;
  // A large file's size is in its extended field; the 24-bit one is zero.
  storeLe(file, kFileSize, 3, large ? 0 : file.size());
  if (large) storeLe(file, kFileExtendedSize, 8, file.size());
  file[kFileDataChecksum] = kFileFixedChecksum;
  if (file[kFileAttributes] & kFileChecksummed) {
    file[kFileDataChecksum] = checksum8(ByteView(file).subspan(headerSize));
  }
  file[kFileState] = stateForPolarity(kStateValidFile, eraseByte);
  file[kFileHeaderChecksum] = headerChecksum(ByteView(file).first(headerSize));
}

Bytes makeFile(const Guid& name, std::uint8_t type, std::uint8_t attributes, ByteView data, std::uint8_t eraseByte) {
  const std::size_t headerSize = (attributes & kFileLarge) ? kFileHeader2Size : kFileHeaderSize;
  if (headerSize == kFileHeaderSize && kFileHeaderSize + data.size() >= kSize24Escape) {
    throw FormatError("a file of " + hexNumber(kFileHeaderSize + data.size()) + " bytes needs a large-file header");
  }
  Bytes file(headerSize + data.size(), 0);
  std::copy(name.bytes.begin(), name.bytes.end(), file.begin());
  file[kFileType] = type;
  file[kFileAttributes] = attributes;
  std::copy(data.begin(), data.end(), file.begin() + static_cast<std::ptrdiff_t>(headerSize));
  sealFile(file, eraseByte);
  return file;
}

Bytes makePadFile(std::size_t size, std::uint8_t eraseByte) {
  Guid erased;
  erased.bytes.fill(eraseByte);
  // Attributes of 0 ask for no data checksum, so the fixed value is stored. A size of 64 gives 40
  // erased data bytes, and a size of 24 gives a bare header.
  return makeFile(erased, kFileTypePad, 0, Bytes(size - kFileHeaderSize, eraseByte), eraseByte);
}

std::string fileTypeName(std::uint8_t type) {
  static constexpr std::array<const char*, 0x10> kNames = {
      "all",    "raw",     "freeform",      "sec-core",          "pei-core", "dxe-core",
      "peim",   "driver",  "peim-driver",   "application",       "mm",       "fv-image",
      "mm-dxe", "mm-core", "mm-standalone", "mm-core-standalone"};
  // The type is the index, so the order of the names matters. Types from 0x10 up, other than pad,
  // fall through to the hexadecimal form.
  if (type < kNames.size()) return kNames[type];
  if (type == kFileTypePad) return "pad";
  return "type " + hexNumber(type);
}

}  // namespace velkor::formats
