// Building a firmware volume around FFS files.
#include "tools/pack/FirmwareVolume.h"

#include <string>

#include "tools/pack/FfsFile.h"
#include "tools/pack/Guid.h"
#include "tools/pack/PackError.h"

namespace velkor::pack {

namespace {

// The firmware file system whose files carry 24-bit sizes.
constexpr std::string_view kFileSystem2Guid = "8c8ce578-8a3d-4f1c-9935-896185c32dd3";
constexpr std::uint32_t kVolumeSignature = 0x4856465F;  // "_FVH"
constexpr std::uint8_t kVolumeRevision = 2;
constexpr std::size_t kChecksumOffset = 50;
constexpr std::size_t kFileAlignment = 8;
constexpr std::uint8_t kErased = 0xFF;
constexpr std::uint32_t kMinBlockSize = 256;

// Readable, writable, lockable and memory-mapped, each capability with its
// status set; sticky writes; erase polarity 1; 16-byte volume alignment.
constexpr std::uint32_t kVolumeAttributes = 0x0004FEFF;

bool isPowerOfTwo(std::uint32_t value) { return value != 0 && (value & (value - 1)) == 0; }

}  // namespace

Bytes makeFirmwareVolume(const std::vector<Bytes>& files, std::uint32_t blockSize) {
  if (files.empty()) throw PackError("a firmware volume needs at least one file");
  if (!isPowerOfTwo(blockSize) || blockSize < kMinBlockSize) {
    throw PackError("block size " + std::to_string(blockSize) + " is not a power of two of at least 256");
  }

  Bytes volume(16, 0);  // zero vector
  GuidBytes fileSystem = parseGuid(kFileSystem2Guid);
  volume.insert(volume.end(), fileSystem.begin(), fileSystem.end());
  appendU64(volume, 0);  // length, below
  appendU32(volume, kVolumeSignature);
  appendU32(volume, kVolumeAttributes);
  appendU16(volume, 0);  // header length, below
  appendU16(volume, 0);  // checksum, below
  appendU16(volume, 0);  // no extended header
  appendU8(volume, 0);
  appendU8(volume, kVolumeRevision);
  appendU32(volume, 0);  // block count, below
  appendU32(volume, blockSize);
  appendU32(volume, 0);  // block map terminator
  appendU32(volume, 0);
  std::size_t headerLength = volume.size();

  for (const Bytes& file : files) {
    padTo(volume, kFileAlignment, kErased);
    std::size_t start = volume.size();
    appendBytes(volume, file);
    volume[start + kFfsStateOffset] = static_cast<std::uint8_t>(~volume[start + kFfsStateOffset]);
  }
  padTo(volume, blockSize, kErased);

  std::size_t blockCount = volume.size() / blockSize;
  storeU64(volume, 32, volume.size());
  storeU16(volume, 48, static_cast<std::uint16_t>(headerLength));
  storeU32(volume, 56, static_cast<std::uint32_t>(blockCount));
  storeU16(volume, kChecksumOffset, checksum16(ByteView(volume).first(headerLength)));
  return volume;
}

}  // namespace velkor::pack
