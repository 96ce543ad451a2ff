// FFS files: reading a file header, the file's data alignment and state,
// and writing files with their size, checksums and state byte in the form
// the enclosing volume's erase polarity wants.
#pragma once

#include <cstddef>
#include <cstdint>

#include "tools/velkor-fv/Bytes.h"
#include "tools/velkor-fv/Guid.h"

namespace velkor::fv {

struct FileHeader {
  std::size_t offset = 0;      // of the header, within what was parsed
  std::size_t headerSize = 0;  // 24, or 32 for a large file
  std::size_t size = 0;        // the whole file, header included
  Guid name;
  std::uint8_t type = 0;
  std::uint8_t attributes = 0;
  std::uint8_t state = 0;  // as written with erase polarity 0

  std::size_t dataOffset() const { return offset + headerSize; }
  std::size_t end() const { return offset + size; }
  // The alignment its data asks for within the volume (1 to 16 MiB).
  std::size_t dataAlignment() const;
};

// Reads the header of the file at Offset in Data, whose volume erases to
// EraseByte. Large files are read only when AllowLarge (FFSv3 volumes).
// A bad header checksum, a size that runs past Data or one smaller than
// the header is an FvError naming Where.
FileHeader readFileHeader(ByteView data, std::size_t offset, std::uint8_t eraseByte, bool allowLarge,
                          const std::string& where);

// True when the file's data checksum holds (or the file carries the fixed
// value 0xAA in place of one).
bool dataChecksumHolds(ByteView file, const FileHeader& header);

// Sets the size field, the data checksum (when the attributes ask for one),
// the header checksum and the state "header and data valid" of the file in
// File, which holds exactly one file with a 24-byte header.
void sealFile(std::span<std::uint8_t> file, std::uint8_t eraseByte);

// A file of the given name, type and attributes holding Data, sealed.
Bytes makeFile(const Guid& name, std::uint8_t type, std::uint8_t attributes, ByteView data, std::uint8_t eraseByte);

// A pad file of Size bytes (at least a header), its name and data erased.
Bytes makePadFile(std::size_t size, std::uint8_t eraseByte);

}  // namespace velkor::fv
