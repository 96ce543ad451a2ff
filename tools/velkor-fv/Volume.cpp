// Reading firmware volumes.
#include "tools/velkor-fv/Volume.h"

#include <algorithm>

#include "tools/velkor-fv/FfsFormat.h"
#include "tools/velkor-fv/FvError.h"

namespace velkor::fv {

namespace {

using namespace ffs;

// Recognises a firmware volume at the start of some bytes and turns it into a list of file headers
// and a description of the space behind them. The size and signature are checked before other
// header fields are read, and readVolume starts with that same check. The erase byte, taken from
// the attributes, then decides both where the file list stops and whether the rest counts as
// erased.
bool headerFits(ByteView data) {
  return data.size() >= kVolumeMinimumHeader &&
         readLe(data, kVolumeSignature, 4, "volume signature") == kVolumeSignatureValue;
}

}  // namespace

std::size_t Volume::alignment() const {
  // The attributes hold the exponent: a field of 4 means 16 bytes.
  return std::size_t{1} << ((attributes >> kVolumeAlignmentShift) & kVolumeAlignmentMask);
}

// The pointer leads into files, so it is valid only while that vector is unchanged. Of files with
// equal names the first is found.
const FileHeader* Volume::find(const Guid& fileName) const {
  auto it = std::find_if(files.begin(), files.end(), [&](const FileHeader& f) { return f.name == fileName; });
  return it == files.end() ? nullptr : &*it;
}

std::string Volume::label() const { return name ? name->text() : "(unnamed)"; }

bool startsWithVolume(ByteView data) {
  if (!headerFits(data)) return false;
  std::size_t headerLength = read16(data, kVolumeHeaderLength, "volume header length");
  // The length tests come first because the sum needs a range inside the data made of whole 16-bit
  // words.
  return headerLength >= kVolumeMinimumHeader && headerLength <= data.size() && headerLength % 2 == 0 &&
         sum16(data.first(headerLength)) == 0;
}

Volume readVolume(ByteView data, const std::string& where) {
  if (!startsWithVolume(data)) throw FvError(where + ": no valid firmware volume header");
  Volume v;
  std::uint64_t length = read64(data, kVolumeLength, "volume length");
  std::size_t headerLength = read16(data, kVolumeHeaderLength, "volume header length");
  // Compared at 64 bits, before the narrowing to size_t.
  if (length > data.size() || length < headerLength) {
    throw FvError(where + ": volume length " + hex(length) + " runs past its data");
  }
  v.length = static_cast<std::size_t>(length);
  ByteView volume = data.first(v.length);
  v.fileSystem = Guid::at(volume, kVolumeFileSystemGuid, "volume file system");
  v.ffs3 = v.fileSystem == kFfs3FileSystem;
  if (!v.ffs3 && v.fileSystem != kFfs2FileSystem) {
    throw FvError(where + ": volume file system " + v.fileSystem.text() + " is neither FFSv2 nor FFSv3");
  }
  v.attributes = read32(volume, kVolumeAttributes, "volume attributes");
  v.eraseByte = (v.attributes & kVolumeErasePolarity) ? 0xFF : 0x00;

  std::size_t firstFile = headerLength;
  // An offset of zero means no extended header; the volume then stays unnamed.
  if (std::size_t ext = read16(volume, kVolumeExtHeaderOffset, "volume extended header offset"); ext != 0) {
    v.name = Guid::at(volume, ext, "volume name");
    firstFile = ext + read32(volume, ext + kExtHeaderSize, "volume extended header size");
  }

  std::size_t at = alignUp(firstFile, kFileAlignment);
  std::size_t usedEnd = firstFile;
  // Rounding up can put at past the end, so it is compared before the subtraction, which would
  // otherwise wrap. A header's worth of erase bytes marks the start of free space.
  while (at < v.length && v.length - at >= kFileHeaderSize &&
         !allBytesAre(volume.subspan(at, kFileHeaderSize), v.eraseByte)) {
    FileHeader f = readFileHeader(volume, at, v.eraseByte, v.ffs3, where + ", file at " + hex(at));
    v.files.push_back(f);
    usedEnd = f.end();
    at = alignUp(f.end(), kFileAlignment);
  }
  v.freeOffset = std::min(alignUp(usedEnd, kFileAlignment), v.length);
  // Checked from the unrounded end, so the padding after the last file must be erased too.
  v.freeSpaceErased = usedEnd >= v.length || allBytesAre(volume.subspan(usedEnd), v.eraseByte);
  return v;
}

}  // namespace velkor::fv
