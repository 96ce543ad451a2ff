// Appending PEIM files to a PEI volume and listing them in its a-priori file.
#include "formats/flash/PeimInsertion.h"

#include <algorithm>
#include <optional>

#include "formats/FfsLayout.h"
#include "formats/HexText.h"
#include "formats/PeImage.h"
#include "formats/RunnableImage.h"
#include "formats/Sections.h"
#include "formats/TeImage.h"
#include "formats/Volume.h"

namespace velkor::formats {

namespace {

using namespace ffs;

// Fits loose PEIM files into a volume's free space so that their images can run in place.
// checkPeimFile vets a file and keeps its parsed header. appendPeims walks the checked files with
// a running offset and has alignedFile rebuild each one for the place it gets, relying on the
// earlier check having found an image section. addToApriori rewrites the name list, with
// padAfterInPlace deciding whether it can stay where it is. Both functions that change a volume
// edit a copy and move it back last, so a throw leaves the caller's bytes as they were.
struct ImageAlignment {
  // Where the image's base lies relative to the section's data: 0 for a
  // PE32 image, the TE header's size less its stripped size for a TE image.
  std::int64_t baseOffset = 0;
  std::uint64_t alignment = 0;  // what the base must be aligned to
};

// What a PE32 or TE section needs to run in place: its base aligned to the
// image's section alignment, and never less than kMinimumImageAlignment.
// The image is parsed whole, so a broken one is refused here.
ImageAlignment imageAlignment(ByteView stream, const SectionInfo& section, const std::string& where) {
  const ByteView image = sectionData(stream, section);
  try {
    checkRunnableImage(image);
    // The offset is signed because a TE image's base lies before the section's data when more was
    // stripped than the TE header takes up.
    if (section.type == kSectionTe) return {parseTeImage(image).baseOffset(), kMinimumImageAlignment};
    // A section alignment of 16 is raised to 32 here, while 4096 stays 4096.
    return {0, std::max<std::uint64_t>(kMinimumImageAlignment, parsePeImage(image).sectionAlignment)};
  } catch (const FormatError& e) {
    throw FormatError(where + ": its " + (section.type == kSectionTe ? "TE" : "PE32") + " section: " + e.what());
  }
}

const SectionInfo* imageSection(const std::vector<SectionInfo>& sections) {
  // The first image section wins, so in a file with several only that one gets aligned. The
  // pointer refers into the caller's vector, which must outlive it.
  auto it = std::find_if(sections.begin(), sections.end(),
                         [](const SectionInfo& s) { return s.type == kSectionPe32 || s.type == kSectionTe; });
  return it == sections.end() ? nullptr : &*it;
}

// The file as it goes in at FileAt: a raw pad section before its image
// where the image's base would miss its alignment, and sealed for the volume.
Bytes alignedFile(const PeimFile& f, std::size_t fileAt, const Volume& volume, std::size_t& imageBase) {
  ByteView data = fileData(f.bytes, f.header);
  std::vector<SectionInfo> sections = readSections(data, f.source);
  const SectionInfo& image = *imageSection(sections);
  ImageAlignment a = imageAlignment(data, image, f.source);
  // Offsets here count from the volume's start, so a base aligned within the volume is aligned in
  // memory only as far as the volume itself is.
  if (a.alignment > volume.alignment()) {
    throw FormatError(f.source + ": its image needs alignment " + hexNumber(a.alignment) + ", more than the volume's " +
                      hexNumber(volume.alignment()));
  }
  auto alignment = static_cast<std::int64_t>(a.alignment);
  std::int64_t base = static_cast<std::int64_t>(fileAt + f.header.headerSize + image.dataOffset()) + a.baseOffset;
  // The remainder is taken twice because % keeps the sign of a negative base. With a base of
  // 0x1064 and an alignment of 32, miss is 4 and the pad is 28.
  std::int64_t miss = ((base % alignment) + alignment) % alignment;
  std::size_t pad = miss == 0 ? 0 : static_cast<std::size_t>(alignment - miss);
  // The pad shifts the image section and all that follow it, so a size off the section boundary
  // would leave their headers misaligned.
  if (pad % kSectionAlignment != 0) {
    throw FormatError(f.source + ": its image base cannot be aligned by a pad section");
  }
  if (fileAt + f.header.size + pad > volume.length) {
    throw FormatError(f.source + ": does not fit; the PEI volume ends at " + hexNumber(volume.length) +
                      " and the file with its image aligned would end at " + hexNumber(fileAt + f.header.size + pad));
  }
  imageBase = static_cast<std::size_t>(base) + pad;

  // Header and leading sections are copied as they are; the header still describes the old size
  // until the file is sealed below.
  Bytes file(f.bytes.begin(), f.bytes.begin() + static_cast<std::ptrdiff_t>(f.header.dataOffset() + image.offset));
  if (pad != 0) {
    // The pad counts its own section header, so only the remainder is payload.
    Bytes padSection = makeSection(kSectionRaw, Bytes(pad - kSectionHeaderSize, 0));
    file.insert(file.end(), padSection.begin(), padSection.end());
  }
  file.insert(file.end(), data.begin() + static_cast<std::ptrdiff_t>(image.offset), data.end());
  // Sealing comes last because the pad changes the length and the data that the header describes.
  sealFile(file, volume.eraseByte);
  return file;
}

// The size of the pad file that must follow an a-priori file of NewSize
// rewritten where it is (0 for none), or nothing when it does not fit there.
std::optional<std::size_t> padAfterInPlace(const Volume& v, std::size_t index, std::size_t newSize) {
  const FileHeader& apriori = v.files[index];
  std::size_t newEnd = alignUp(apriori.offset + newSize, kFileAlignment);
  // Behind the last file lies only free space, so the volume's end is the one limit and no pad
  // file is needed.
  if (index + 1 == v.files.size()) {
    if (newEnd > v.length) return std::nullopt;
    return 0;
  }
  const FileHeader& next = v.files[index + 1];
  if (next.type != kFileTypePad) {
    // A real file follows and must not move, so the rounded end has to stay the same. A list of 44
    // bytes rounds to 48; one more name makes it 60, which rounds to 64 and is refused.
    if (newEnd != alignUp(apriori.end(), kFileAlignment)) return std::nullopt;
    return 0;
  }
  if (newEnd > next.end()) return std::nullopt;
  std::size_t padSize = next.end() - newEnd;
  // What is left of the pad file must vanish or still hold a file header. Where 16 bytes would
  // remain, the 24-byte header has no room, so the list cannot stay here.
  if (padSize != 0 && padSize < kFileHeaderSize) return std::nullopt;
  return padSize;
}

}  // namespace

std::vector<Placement> appendToVolume(Bytes& volumeBytes, const std::vector<PeimFile>& files) {
  Volume v = readVolume(volumeBytes, "the PEI volume");
  if (!v.freeSpaceErased) throw FormatError("the PEI volume has data in its free space");
  Bytes out = volumeBytes;
  std::vector<Placement> placements;
  std::vector<Guid> added;
  std::size_t at = v.freeOffset;
  for (const PeimFile& f : files) {
    const Guid& name = f.header.name;
    if (v.find(name) != nullptr) {
      throw NameTakenError(f.source + ": file " + name.text() + " is already in the PEI volume");
    }
    if (std::find(added.begin(), added.end(), name) != added.end()) {
      throw FormatError(f.source + ": file " + name.text() + " is given twice");
    }
    added.push_back(name);
    if (f.header.dataAlignment() > v.alignment()) {
      throw FormatError(f.source + ": its data needs alignment " + hexNumber(f.header.dataAlignment()) +
                        ", more than the volume's " + hexNumber(v.alignment()));
    }
    std::size_t fileAt = alignedFileOffset(at, f.header.headerSize, f.header.dataAlignment());
    Placement p{f.source, fileAt, 0, 0};
    Bytes file = alignedFile(f, fileAt, v, p.imageOffset);
    p.size = file.size();
    if (fileAt + file.size() > v.length) {
      throw FormatError(f.source + ": does not fit; the PEI volume has " + hexNumber(v.length - v.freeOffset) +
                        " bytes free from " + hexNumber(v.freeOffset) + " and the files need " +
                        hexNumber(fileAt + file.size() - v.freeOffset) + " up to this one");
    }
    if (fileAt != at) storeBytes(out, at, makePadFile(fileAt - at, v.eraseByte));
    storeBytes(out, fileAt, file);
    placements.push_back(p);
    at = alignUp(fileAt + file.size(), kFileAlignment);
  }
  volumeBytes = std::move(out);
  return placements;
}

void addToApriori(Bytes& volumeBytes, const std::vector<PeimFile>& files) {
  Volume v = readVolume(volumeBytes, "the PEI volume");
  const FileHeader* apriori = v.find(kPeiAprioriFile);
  if (apriori == nullptr) throw FormatError("the PEI volume has no a-priori file");
  ByteView data = fileData(volumeBytes, *apriori);
  std::vector<SectionInfo> sections = readSections(data, "the a-priori file");
  if (sections.size() != 1 || sections[0].type != kSectionRaw ||
      (sections[0].size - sections[0].headerSize) % kGuidSize != 0) {
    throw FormatError("the a-priori file holds something other than one raw section of file names");
  }
  Bytes list(data.begin() + static_cast<std::ptrdiff_t>(sections[0].dataOffset()), data.end());
  for (const PeimFile& f : files) list.insert(list.end(), f.header.name.bytes.begin(), f.header.name.bytes.end());
  Bytes file =
      makeFile(kPeiAprioriFile, apriori->type, apriori->attributes, makeSection(kSectionRaw, list), v.eraseByte);

  Bytes out = volumeBytes;
  std::size_t index = static_cast<std::size_t>(apriori - v.files.data());
  if (std::optional<std::size_t> pad = padAfterInPlace(v, index, file.size())) {
    bool padFollows = index + 1 < v.files.size() && v.files[index + 1].type == kFileTypePad;
    std::size_t end = padFollows ? v.files[index + 1].end() : apriori->end();
    std::fill(out.begin() + static_cast<std::ptrdiff_t>(apriori->offset),
              out.begin() + static_cast<std::ptrdiff_t>(end), v.eraseByte);
    storeBytes(out, apriori->offset, file);
    if (*pad != 0) storeBytes(out, end - *pad, makePadFile(*pad, v.eraseByte));
  } else {
    storeBytes(out, apriori->offset, makePadFile(apriori->size, v.eraseByte));
    storeAtFreeSpace(out, v, file, "a larger a-priori file");
  }
  volumeBytes = std::move(out);
}

}  // namespace velkor::formats
