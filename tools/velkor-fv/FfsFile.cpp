// FFS file headers, checksums and states.
#include "tools/velkor-fv/FfsFile.h"

#include "tools/velkor-fv/FfsFormat.h"
#include "tools/velkor-fv/FvError.h"

namespace velkor::fv {

namespace {

using namespace ffs;

// Decodes FFS file headers into FileHeader and builds sealed files with 24-byte headers. Reading
// and sealing share the state conversion and the header checksum, so both sides follow the same
// rules. The conversion inverts the state unless the volume erases to 0, and it is its own
// inverse. Pad files go through makeFile, which fills in the fields before sealFile computes the
// checksums.
std::uint8_t storedState(std::uint8_t state, std::uint8_t eraseByte) {
  return eraseByte == 0 ? state : static_cast<std::uint8_t>(~state);
}

// The header checksum is taken with the state and data-checksum bytes as zero.
std::uint8_t headerChecksum(ByteView header) {
  // Subtracting the three bytes equals summing with them as zero. If the remaining bytes sum to
  // 0xF0, the checksum is 0x10, which brings the total to 0 modulo 256.
  std::uint8_t sum = static_cast<std::uint8_t>(sum8(header) - header[kFileHeaderChecksum] - header[kFileDataChecksum] -
                                               header[kFileState]);
  return static_cast<std::uint8_t>(-sum);
}

}  // namespace

std::size_t FileHeader::dataAlignment() const {
  static constexpr std::size_t kAlignments[] = {1, 16, 128, 512, 1024, 4096, 32768, 65536};
  unsigned code = (attributes & kFileDataAlignmentMask) >> kFileDataAlignmentShift;
  // With this flag the code counts on from 128 KiB: code 0 gives 1 << 17 and code 7 gives 1 << 24,
  // 16 MiB.
  if (attributes & kFileDataAlignment2) return std::size_t{1} << (17 + code);
  return kAlignments[code];
}

FileHeader readFileHeader(ByteView data, std::size_t offset, std::uint8_t eraseByte, bool allowLarge,
                          const std::string& where) {
  FileHeader h;
  h.offset = offset;
  h.name = Guid::at(data, offset, "file name");
  h.type = read8(data, offset + kFileType, "file type");
  h.attributes = read8(data, offset + kFileAttributes, "file attributes");
  h.state = storedState(read8(data, offset + kFileState, "file state"), eraseByte);
  h.size = read24(data, offset + kFileSize, "file size");
  h.headerSize = kFileHeaderSize;
  if (h.attributes & kFileLarge) {
    if (!allowLarge) throw FvError(where + ": large file in a volume that cannot hold one");
    // The longer header must be chosen before the checksum is verified, because the sum then
    // covers the extended size too.
    h.headerSize = kFileHeader2Size;
    h.size = read64(data, offset + kFileExtendedSize, "file extended size");
  }
  requireBytes(data, offset, h.headerSize, "file header");
  if (headerChecksum(data.subspan(offset, h.headerSize)) != data[offset + kFileHeaderChecksum]) {
    throw FvError(where + ": bad file header checksum");
  }
  // The header was found to lie inside the data, so the offset cannot exceed the data size and the
  // subtraction cannot wrap.
  if (h.size < h.headerSize || h.size > data.size() - offset) {
    throw FvError(where + ": file size " + hex(h.size) + " does not fit its container");
  }
  return h;
}

bool dataChecksumHolds(ByteView file, const FileHeader& header) {
  std::uint8_t stored = file[header.offset + kFileDataChecksum];
  if ((header.attributes & kFileChecksummed) == 0) return stored == kFileFixedChecksum;
  ByteView body = file.subspan(header.dataOffset(), header.size - header.headerSize);
  return static_cast<std::uint8_t>(sum8(body) + stored) == 0;
}

void sealFile(std::span<std::uint8_t> file, std::uint8_t eraseByte) {
  writeLe(file, kFileSize, 3, file.size());
  file[kFileDataChecksum] = kFileFixedChecksum;
  if (file[kFileAttributes] & kFileChecksummed) {
    // The body sum and this byte add up to 0 modulo 256, which is what dataChecksumHolds tests.
    file[kFileDataChecksum] = static_cast<std::uint8_t>(-sum8(ByteView(file).subspan(kFileHeaderSize)));
  }
  file[kFileState] = storedState(kStateValidFile, eraseByte);
  // The size must already be stored, since it is part of this sum; the state and data checksum
  // bytes are not.
  file[kFileHeaderChecksum] = headerChecksum(ByteView(file).first(kFileHeaderSize));
}

Bytes makeFile(const Guid& name, std::uint8_t type, std::uint8_t attributes, ByteView data, std::uint8_t eraseByte) {
  // The size field has three bytes, so the limit applies to header and data together.
  if (kFileHeaderSize + data.size() >= kSize24Escape) {
    throw FvError("a file of " + hex(kFileHeaderSize + data.size()) + " bytes needs a large-file header");
  }
  Bytes file(kFileHeaderSize + data.size(), 0);
  std::copy(name.bytes.begin(), name.bytes.end(), file.begin());
  file[kFileType] = type;
  file[kFileAttributes] = attributes;
  std::copy(data.begin(), data.end(), file.begin() + kFileHeaderSize);
  sealFile(file, eraseByte);
  return file;
}

Bytes makePadFile(std::size_t size, std::uint8_t eraseByte) {
  Guid erased;
  erased.bytes.fill(eraseByte);
  return makeFile(erased, kFileTypePad, 0, Bytes(size - kFileHeaderSize, eraseByte), eraseByte);
}

}  // namespace velkor::fv
