// Reading a flash image whole into its value.
#include "formats/flash/FlashImage.h"

#include <algorithm>
#include <map>

#include "formats/FfsLayout.h"
#include "formats/FileKind.h"
#include "formats/FormatError.h"
#include "formats/HexText.h"
#include "formats/Limits.h"
#include "formats/Lzma.h"

namespace velkor::formats {

namespace {

using namespace ffs;

// The stream an edit compressed into the section whose data starts at
// `offset` of the image.
struct KnownStream {
  std::size_t offset = 0;
  Bytes stream;
};

// Walks volumes, files and sections depth first into the value. The depth
// of volumes and of compressed sections, the bytes decompressed and the
// items walked are bounded, so a hostile image can exhaust neither the
// stack, nor the memory, nor the time, nor a reader of its listing.
class ImageReader {
 public:
  ImageReader(ByteView image, std::optional<KnownStream> known) : image_(image), known_(std::move(known)) {}

  ImageVolume volume(ByteView data, std::size_t offset, const std::string& where) {
    if (++volumeNesting_ > kMaxVolumeNesting) {
      throw FormatError(where + ": volumes nested more than " + std::to_string(kMaxVolumeNesting) + " deep");
    }
    ImageVolume v{offset, readVolume(data, where), false, {}};
    v.pei = isPeiVolume(v.volume);
    count(1 + v.volume.files.size(), where);
    const ByteView bytes = data.first(v.volume.length);
    std::map<Guid, std::size_t> byName;
    v.files.reserve(v.volume.files.size());
    for (const FileHeader& f : v.volume.files) {
      const std::string fileWhere = where + ", file " + f.name.text();
      requireDataAligned(f, fileWhere);
      ImageFile& file = v.files.emplace_back(ImageFile{f, {}, {}, false, {}});
      if (f.type == kFileTypePad) continue;
      if (!byName.emplace(f.name, v.files.size() - 1).second) {
        throw FormatError(where + ": two files named " + f.name.text());
      }
      const ByteView fileBytes = fileData(bytes, f);
      const std::vector<SectionInfo> infos = readSections(fileBytes, fileWhere);
      count(infos.size(), where);
      file.userInterface = userInterfaceName(fileBytes, infos);
      file.sections = sections(fileBytes, infos, fileWhere);
    }
    for (ImageFile& file : v.files) {
      if (file.header.name != kPeiAprioriFile && file.header.name != kDxeAprioriFile) continue;
      file.aprioriFile = true;
      file.apriori = aprioriEntries(fileData(bytes, file.header), file, v.files, byName,
                                    where + ", file " + file.header.name.text());
    }
    --volumeNesting_;
    return v;
  }

 private:
  void count(std::size_t items, const std::string& where) {
    if (items > itemsLeft_) {
      throw FormatError(where + ": the image holds more than " + std::to_string(kMaxImageItems) +
                        " volumes, files, sections and a-priori entries");
    }
    itemsLeft_ -= items;
  }

  // A file's data lies at the alignment its attributes declare, from the
  // start of its volume, which the volume's own alignment keeps in place.
  static void requireDataAligned(const FileHeader& f, const std::string& where) {
    if (f.type == kFileTypePad || f.dataOffset() % f.dataAlignment() == 0) return;
    throw FormatError(where + ": its data at " + hexNumber(f.dataOffset()) + " of the volume misses the alignment " +
                      hexNumber(f.dataAlignment()) + " it declares");
  }

  std::vector<AprioriEntry> aprioriEntries(ByteView data, const ImageFile& file, const std::vector<ImageFile>& files,
                                           const std::map<Guid, std::size_t>& byName, const std::string& where) {
    const ByteReader in(data, "a-priori file");
    std::vector<AprioriEntry> entries;
    for (const ImageSection& s : file.sections) {
      if (s.info.type != kSectionRaw) continue;
      count(s.info.dataSize() / kGuidSize, where);
      for (std::size_t at = s.info.dataOffset(); at + kGuidSize <= s.info.end(); at += kGuidSize) {
        AprioriEntry entry{Guid::at(in, at, "a-priori entry"), false, {}};
        if (const auto found = byName.find(entry.name); found != byName.end()) {
          entry.inVolume = true;
          entry.userInterface = files[found->second].userInterface;
        }
        entries.push_back(std::move(entry));
      }
    }
    return entries;
  }

  std::vector<ImageSection> sections(ByteView stream, const std::vector<SectionInfo>& infos, const std::string& where) {
    std::vector<ImageSection> out;
    out.reserve(infos.size());
    for (const SectionInfo& info : infos) {
      ImageSection& s = out.emplace_back();
      s.info = info;
      if (info.type == kSectionVolumeImage) {
        s.volume.push_back(volume(sectionData(stream, info), info.dataOffset(), where + ", volume image"));
      } else if (info.type == kSectionGuidDefined) {
        guided(stream, s, where);
      }
    }
    return out;
  }

  void guided(ByteView stream, ImageSection& s, const std::string& where) {
    s.guided = readGuidedSection(stream, s.info, where);
    if (s.guided->definition != kLzmaSection) return;
    if (++compressionNesting_ > kMaxCompressionNesting) {
      throw FormatError(where + ": compressed sections nested more than " + std::to_string(kMaxCompressionNesting) +
                        " deep");
    }
    const ByteView compressed = stream.subspan(s.guided->dataOffset, s.info.end() - s.guided->dataOffset);
    s.expanded = true;
    s.stream = known(compressed) ? std::move(known_->stream)
                                 : lzmaDecompress(compressed, std::min(kMaxFlashImageBytes, decompressionLeft_));
    if (s.stream.size() > decompressionLeft_) {
      throw FormatError(where + ": the image decompresses to more than " + hexNumber(kMaxDecompressedBytes) + " bytes");
    }
    decompressionLeft_ -= s.stream.size();
    const std::string innerWhere = where + ", LZMA section";
    const std::vector<SectionInfo> infos = readSections(s.stream, innerWhere);
    count(infos.size(), innerWhere);
    s.sections = sections(s.stream, infos, innerWhere);
    --compressionNesting_;
  }

  // True for the compressed data whose stream the edit gave, which is
  // taken once.
  bool known(ByteView compressed) {
    if (!known_ || known_->stream.empty()) return false;
    const std::less<const std::uint8_t*> before;
    if (before(compressed.data(), image_.data()) || before(image_.data() + image_.size(), compressed.data())) {
      return false;
    }
    return static_cast<std::size_t>(compressed.data() - image_.data()) == known_->offset;
  }

  ByteView image_;
  std::optional<KnownStream> known_;
  int volumeNesting_ = 0;
  int compressionNesting_ = 0;
  std::uint64_t decompressionLeft_ = kMaxDecompressedBytes;
  std::size_t itemsLeft_ = kMaxImageItems;
};

// The offsets of the top-level volumes, in order: volumes back to back,
// searched for at 8-byte steps across anything else.
std::vector<std::size_t> topLevelVolumes(ByteView image) {
  std::vector<std::size_t> offsets;
  const VolumeScanner scanner(image);
  for (std::size_t at = 0; at < image.size();) {
    if (scanner.startsWithVolumeAt(at)) {
      const std::uint64_t length = volumeLength(image.subspan(at));
      if (length != 0 && length <= image.size() - at) {
        offsets.push_back(at);
        at += static_cast<std::size_t>(length);
        continue;
      }
    }
    at += kFileAlignment;
  }
  return offsets;
}

// The PEI volume: the first volume-image section holding one in the stream
// of an LZMA section of a top-level volume's file.
std::optional<PeiVolumePlace> findPeiVolume(const std::vector<ImageVolume>& volumes) {
  for (std::size_t v = 0; v < volumes.size(); ++v) {
    for (std::size_t f = 0; f < volumes[v].files.size(); ++f) {
      const std::vector<ImageSection>& sections = volumes[v].files[f].sections;
      for (std::size_t s = 0; s < sections.size(); ++s) {
        if (!sections[s].expanded) continue;
        for (std::size_t i = 0; i < sections[s].sections.size(); ++i) {
          const std::vector<ImageVolume>& held = sections[s].sections[i].volume;
          if (!held.empty() && held.front().pei) return PeiVolumePlace{v, f, s, i};
        }
      }
    }
  }
  return std::nullopt;
}

bool anyExpanded(const std::vector<ImageVolume>& volumes) {
  for (const ImageVolume& v : volumes) {
    for (const ImageFile& f : v.files) {
      if (std::any_of(f.sections.begin(), f.sections.end(), [](const ImageSection& s) { return s.expanded; })) {
        return true;
      }
    }
  }
  return false;
}

FlashImage read(Bytes bytes, std::optional<KnownStream> known) {
  FlashImage image;
  image.bytes = std::move(bytes);
  const ByteView all = image.bytes;
  const std::vector<std::size_t> offsets = topLevelVolumes(all);
  if (offsets.empty()) throw FormatError("no firmware volume in the image");
  ImageReader reader(all, std::move(known));
  std::size_t expected = 0;
  for (std::size_t offset : offsets) {
    if (offset != expected) image.gaps.push_back({expected, offset});
    image.volumes.push_back(reader.volume(all.subspan(offset), offset, "volume at " + hexNumber(offset)));
    expected = offset + image.volumes.back().volume.length;
  }
  if (expected != all.size()) image.gaps.push_back({expected, all.size()});
  image.peiPlace = findPeiVolume(image.volumes);
  return image;
}

}  // namespace

const PeiVolumePlace& FlashImage::pei() const {
  if (peiPlace) return *peiPlace;
  if (!anyExpanded(volumes)) {
    throw FormatError("no LZMA-compressed section (" + kLzmaSection.text() + ") in the image");
  }
  throw FormatError("no LZMA-compressed section of the image holds a PEI volume");
}

const ImageSection& FlashImage::peiCompressedSection() const {
  const PeiVolumePlace& p = pei();
  return volumes[p.volume].files[p.file].sections[p.section];
}

const ImageVolume& FlashImage::peiVolume() const {
  return peiCompressedSection().sections[pei().inner].volume.front();
}

ByteView FlashImage::peiVolumeBytes() const {
  const ImageSection& compressed = peiCompressedSection();
  const ImageVolume& v = peiVolume();
  return ByteView(compressed.stream).subspan(v.offset, v.volume.length);
}

FlashImage readFlashImage(Bytes bytes, const std::string& source) {
  const std::optional<std::string> found = fileKind(bytes);
  if (found && *found != kind::kVolume) throw WrongKindError(source, *found, kind::kFlashImage);
  try {
    return read(std::move(bytes), std::nullopt);
  } catch (const FormatError& e) {
    throw FormatError(source + ": " + e.what());
  }
}

FlashImage readEditedFlashImage(Bytes bytes, std::size_t compressedOffset, Bytes stream) {
  return read(std::move(bytes), KnownStream{compressedOffset, std::move(stream)});
}

}  // namespace velkor::formats
