// FFS files: reading a file header (24 bytes, or 32 for a large file), its
// data alignment, checksums and state for either erase polarity, and
// writing sealed files.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "formats/Bytes.h"
#include "formats/Guid.h"

namespace velkor::formats {

struct FileHeader {
  std::size_t offset = 0;      // of the header, within what was parsed
  std::size_t headerSize = 0;  // 24, or 32 for a large file
  std::size_t size = 0;        // the whole file, header included
  Guid name;
  std::uint8_t type = 0;
  std::uint8_t attributes = 0;
  std::uint8_t state = 0;  // as written with erase polarity 0

  std::size_t dataOffset() const { return offset + headerSize; }
  std::size_t dataSize() const { return size - headerSize; }
  std::size_t end() const { return offset + size; }
  // The alignment its data asks for within the volume (1 to 16 MiB).
  std::size_t dataAlignment() const;
};

// The attribute bits that declare a data alignment of at least `alignment`
// (a power of two up to 16 MiB): the smallest one the file system can
// declare, as the platform's own tools choose it. Alignments up to 8 need
// none, files starting at 8-byte boundaries.
std::uint8_t dataAlignmentAttributes(std::size_t alignment);

// The data of a file whose header was read from `volume`.
inline ByteView fileData(ByteView volume, const FileHeader& file) {
  return volume.subspan(file.dataOffset(), file.dataSize());
}

// The state byte as a volume of that erase byte (0x00 or 0xFF) stores it,
// and back: the same operation.
constexpr std::uint8_t stateForPolarity(std::uint8_t state, std::uint8_t eraseByte) {
  return eraseByte == 0 ? state : static_cast<std::uint8_t>(~state);
}

// Reads the header of the file at `offset` in `data`, whose volume erases
// to `eraseByte`. Large files are read only when `allowLarge` (FFSv3
// volumes). A header cut short, a bad header checksum, or a size smaller
// than the header or running past `data` is a FormatError naming `where`.
FileHeader readFileHeader(ByteView data, std::size_t offset, std::uint8_t eraseByte, bool allowLarge,
                          const std::string& where);

// True when the file's data checksum holds (or the file carries the fixed
// value 0xAA in place of one).
bool dataChecksumHolds(ByteView data, const FileHeader& header);

// Sets the size field, the data checksum (when the attributes ask for one),
// the header checksum and the state "header and data valid" of the file in
// `file`, which holds exactly one file: with the 32-byte header of a large
// file when its attributes say so, the 24-byte one otherwise.
void sealFile(std::span<std::uint8_t> file, std::uint8_t eraseByte);

// A file of the given name, type and attributes holding `data`, sealed;
// with a large-file header when the attributes say so, as the file it
// stands for had.
Bytes makeFile(const Guid& name, std::uint8_t type, std::uint8_t attributes, ByteView data, std::uint8_t eraseByte);

// A pad file of `size` bytes (at least a header), its name and data erased.
Bytes makePadFile(std::size_t size, std::uint8_t eraseByte);

// "peim", "pei-core", ... or "type 0xc3".
std::string fileTypeName(std::uint8_t type);

}  // namespace velkor::formats
