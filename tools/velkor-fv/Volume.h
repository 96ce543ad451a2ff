// Firmware volumes: the header (length, attributes, erase polarity, name),
// the files in order and the free space after the last one.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "tools/velkor-fv/Bytes.h"
#include "tools/velkor-fv/FfsFile.h"
#include "tools/velkor-fv/Guid.h"

namespace velkor::fv {

struct Volume {
  std::size_t length = 0;
  std::uint32_t attributes = 0;
  Guid fileSystem;
  std::optional<Guid> name;  // from the extended header
  std::uint8_t eraseByte = 0xFF;
  bool ffs3 = false;
  std::vector<FileHeader> files;  // offsets from the volume's start
  std::size_t freeOffset = 0;     // the first 8-byte boundary after the last file
  bool freeSpaceErased = true;    // nothing but erase bytes from the last file to the end

  // The alignment the volume itself is placed at, from its attributes.
  std::size_t alignment() const;
  const FileHeader* find(const Guid& fileName) const;
  // "6938079B-B503-4E3D-9D24-B28337A25806", or "(unnamed)".
  std::string label() const;
};

// True when a volume header with a valid signature and checksum starts at
// the beginning of Data.
bool startsWithVolume(ByteView data);

// Parses the volume at the start of Data, which may hold more after it.
// Anything it does not understand is an FvError naming Where.
Volume readVolume(ByteView data, const std::string& where);

}  // namespace velkor::fv
