// Firmware volumes: the header (length, attributes, erase polarity, block
// map, extended header with the volume's name), the files in order and the
// free space after the last one; and writing a minimal volume.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "formats/Bytes.h"
#include "formats/FfsFile.h"
#include "formats/Guid.h"

namespace velkor::formats {

struct Volume {
  std::size_t length = 0;
  std::size_t headerLength = 0;
  std::uint32_t attributes = 0;
  Guid fileSystem;
  std::optional<Guid> name;  // from the extended header
  std::uint8_t eraseByte = 0xFF;
  bool ffs3 = false;
  std::size_t firstFileOffset = 0;  // where the header (and extended header) end
  std::vector<FileHeader> files;    // offsets from the volume's start
  std::size_t freeOffset = 0;       // the first 8-byte boundary after the last file
  bool freeSpaceErased = true;      // nothing but erase bytes from the last file to the end

  // The alignment the volume itself is placed at, from its attributes.
  std::uint64_t alignment() const;
  const FileHeader* find(const Guid& fileName) const;
  // "6938079B-B503-4E3D-9D24-B28337A25806", or "(unnamed)".
  std::string label() const;
};

// True when the volume holds the PEI core or a PEIM.
bool isPeiVolume(const Volume& volume);

// True when a volume header with a valid signature and checksum starts at
// the beginning of `data`.
bool startsWithVolume(ByteView data);

// Tells, as startsWithVolume does, where a volume header starts within one
// image, at a small cost for each offset whatever its header length claims:
// the cheap fields first, then the checksum from running sums of the
// image's bytes. A scan of a whole image is linear in its size even when it
// is nothing but volume-header look-alikes.
class VolumeScanner {
 public:
  explicit VolumeScanner(ByteView image);

  bool startsWithVolumeAt(std::size_t at) const;

 private:
  struct Sums {
    std::uint16_t even = 0;  // of the bytes at even offsets
    std::uint16_t odd = 0;   // of the bytes at odd offsets
  };
  // The sums of the image's first `end` bytes.
  Sums sumsBefore(std::size_t end) const;

  ByteView image_;
  std::vector<Sums> runs_;  // runs_[k]: the sums of the first k * kStep bytes
  static constexpr std::size_t kStep = 16;
};

// The length field of the volume header at the start of `data`.
std::uint64_t volumeLength(ByteView data);

// Parses the volume at the start of `data`, which may hold more after it:
// every length and offset of the header is checked against the volume, and
// every file against the space left, and more than kMaxImageItems files are
// refused. Anything else is a FormatError naming `where`.
Volume readVolume(ByteView data, const std::string& where);

// The largest block a volume written here may have.
inline constexpr std::uint32_t kMaxBlockSize = 1u << 20;

// Where a file can start, at or after `at`, so that its data meets its
// data alignment with either no gap before it or room for a pad file.
std::size_t alignedFileOffset(std::size_t at, std::size_t headerSize, std::size_t dataAlignment);

// Stores `file`, one sealed file of the volume's polarity, after the
// volume's last file at the data alignment it declares, with a pad file
// before it where that leaves a gap, and returns where it went. A file that
// does not fit is a FormatError naming `what`.
std::size_t storeAtFreeSpace(std::span<std::uint8_t> volumeBytes, const Volume& volume, ByteView file,
                             const std::string& what);

// A new volume (FFSv2, erase polarity 1, one block-map run of `blockSize`
// bytes, a power of two from 256 to kMaxBlockSize) holding the files at
// 8-byte boundaries, each file's data at the alignment it declares (after a
// pad file where needed), the volume declaring the largest of them, and
// erased up to a whole number of blocks. Each file is sealed, with its state
// in the erase-polarity-0 form a packager writes.
Bytes makeFirmwareVolume(const std::vector<Bytes>& files, std::uint32_t blockSize);

}  // namespace velkor::formats
