// Editing the PEI volume and writing the image again around it.
#include "formats/flash/PeiVolumeEdit.h"

#include <algorithm>

#include "formats/FfsLayout.h"
#include "formats/FormatError.h"
#include "formats/HexText.h"
#include "formats/Lzma.h"

namespace velkor::formats {

namespace {

using namespace ffs;

// The image with the PEI volume replaced by `newPei` (of the same length):
// the stream recompressed, the section, file and free space rewritten, and
// the result read whole, the new stream taken as what its section holds.
FlashImage rewriteImage(const FlashImage& image, ByteView newPei) {
  const PeiVolumePlace& place = image.pei();
  const ImageVolume& outer = image.volumes[place.volume];
  const FileHeader& fileHeader = outer.files[place.file].header;
  const ImageSection& compressed = image.peiCompressedSection();
  const SectionInfo& section = compressed.info;
  const GuidedSection& guided = *compressed.guided;

  Bytes stream = compressed.stream;
  storeBytes(stream, image.peiVolume().offset, newPei);

  const ByteView outerBytes = ByteView(image.bytes).subspan(outer.offset, outer.volume.length);
  const ByteView oldData = fileData(outerBytes, fileHeader);
  if (section.end() != oldData.size()) {
    throw FormatError("the compressed section is not the last section of its file");
  }
  if (section.headerSize != kSectionHeaderSize) throw FormatError("the compressed section has an extended header");
  if (fileHeader.headerSize != kFileHeaderSize) throw FormatError("the compressed section's file is a large file");
  if (outer.volume.files.back().offset != fileHeader.offset) {
    throw FormatError("the compressed section's file is not the last file of its volume");
  }
  if (!outer.volume.freeSpaceErased) throw FormatError("the compressed section's volume has data in its free space");

  // The file's data up to the compressed data (earlier sections and the
  // section's own header) stays as it was; the data and sizes are new.
  Bytes data(oldData.begin(), oldData.begin() + static_cast<std::ptrdiff_t>(guided.dataOffset));
  const Bytes recompressed = lzmaCompress(stream);
  data.insert(data.end(), recompressed.begin(), recompressed.end());
  const std::size_t sectionSize = data.size() - section.offset;
  if (sectionSize >= kSize24Escape) throw FormatError("the recompressed section needs an extended header");
  storeLe(data, section.offset, 3, sectionSize);

  Bytes file(outerBytes.begin() + static_cast<std::ptrdiff_t>(fileHeader.offset),
             outerBytes.begin() + static_cast<std::ptrdiff_t>(fileHeader.dataOffset()));
  file.insert(file.end(), data.begin(), data.end());
  if (file.size() >= kSize24Escape) throw FormatError("the recompressed file needs a large-file header");
  sealFile(file, outer.volume.eraseByte);
  if (fileHeader.offset + file.size() > outer.volume.length) {
    throw FormatError("the recompressed file needs " + hexNumber(file.size()) + " bytes; its volume has room for " +
                      hexNumber(outer.volume.length - fileHeader.offset));
  }

  Bytes out = image.bytes;
  const auto volumeStart = out.begin() + static_cast<std::ptrdiff_t>(outer.offset);
  const auto fileStart = volumeStart + static_cast<std::ptrdiff_t>(fileHeader.offset);
  std::fill(fileStart, volumeStart + static_cast<std::ptrdiff_t>(outer.volume.length), outer.volume.eraseByte);
  std::copy(file.begin(), file.end(), fileStart);
  const std::size_t compressedAt = outer.offset + fileHeader.dataOffset() + guided.dataOffset;
  return readEditedFlashImage(std::move(out), compressedAt, std::move(stream));
}

Bytes peiVolumeCopy(const FlashImage& image) {
  const ByteView pei = image.peiVolumeBytes();
  return Bytes(pei.begin(), pei.end());
}

// The new image holds every file placed.
void requireHeld(const FlashImage& image, const std::vector<PeimFile>& files) {
  for (const PeimFile& f : files) {
    if (image.peiVolume().volume.find(f.header.name) == nullptr) {
      throw FormatError("file " + f.header.name.text() + " is missing from the PEI volume written");
    }
  }
}

std::vector<Guid> namesOf(const std::vector<PeimFile>& files) {
  std::vector<Guid> names;
  for (const PeimFile& f : files) names.push_back(f.header.name);
  return names;
}

}  // namespace

PeiVolumeEdit insertPeims(const FlashImage& image, const std::vector<PeimFile>& files, bool apriori) {
  Bytes pei = peiVolumeCopy(image);
  PeiVolumeEdit edit;
  edit.placements = appendToVolume(pei, files);
  if (apriori) addToApriori(pei, files);
  edit.image = rewriteImage(image, pei);
  requireHeld(edit.image, files);
  return edit;
}

PeiVolumeEdit replacePeims(const FlashImage& image, const std::vector<PeimFile>& files) {
  Bytes pei = peiVolumeCopy(image);
  PeiVolumeEdit edit;
  edit.removals = removeFromVolume(pei, namesOf(files), true);
  edit.placements = appendToVolume(pei, files);
  edit.image = rewriteImage(image, pei);
  requireHeld(edit.image, files);
  return edit;
}

PeiVolumeEdit removePeims(const FlashImage& image, const std::vector<Guid>& names) {
  Bytes pei = peiVolumeCopy(image);
  PeiVolumeEdit edit;
  edit.removals = removeFromVolume(pei, names);
  edit.image = rewriteImage(image, pei);
  for (const Guid& name : names) {
    if (edit.image.peiVolume().volume.find(name) != nullptr) {
      throw FormatError("file " + name.text() + " is still in the PEI volume");
    }
  }
  return edit;
}

}  // namespace velkor::formats
