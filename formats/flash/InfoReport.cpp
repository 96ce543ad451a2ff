// Describing a flash image, volume by volume.
#include "formats/flash/InfoReport.h"

#include <algorithm>
#include <cstdio>

#include "formats/FfsLayout.h"
#include "formats/HexText.h"
#include "formats/Limits.h"
#include "formats/Lzma.h"
#include "formats/Sections.h"
#include "formats/Volume.h"
#include "formats/flash/CompressedPeiVolume.h"

namespace velkor::fv {

namespace {

using namespace formats;
using namespace formats::ffs;
using formats::hexNumber;

constexpr std::size_t kGuidSize = 16;

// Walks volumes, files and sections depth first. The depth of volumes and
// of compressed sections, and the bytes decompressed, are bounded, so a
// hostile image can neither exhaust the stack nor the memory.
class Describer {
 public:
  explicit Describer(bool listing) : listing_(listing) {}

  // The lines so far, each ending in a newline; one string, as a listing
  // can run to millions of lines.
  std::string out;

  void line(int depth, const std::string& item) {
    if (!listing_) return;
    out.append(2 * static_cast<std::size_t>(depth), ' ').append(item).push_back('\n');
  }

  void volume(ByteView data, std::size_t offset, int depth, const std::string& where) {
    if (++volumeNesting_ > kMaxVolumeNesting) {
      throw FormatError(where + ": volumes nested more than " + std::to_string(kMaxVolumeNesting) + " deep");
    }
    Volume v = readVolume(data, where);
    std::string text = "volume " + v.label() + " at " + hexNumber(offset) + ": " + hexNumber(v.length) + " bytes, " +
                       (v.ffs3 ? "FFSv3" : "FFSv2") + (isPeiVolume(v) ? ", PEI" : "") + ", free " +
                       hexNumber(v.length - v.freeOffset) + " bytes from " + hexNumber(v.freeOffset);
    if (!v.freeSpaceErased) text += ", data in its free space";
    line(depth, text);
    ByteView bytes = data.first(v.length);
    for (const FileHeader& f : v.files) file(bytes, v, f, depth + 1, where);
    --volumeNesting_;
  }

 private:
  void file(ByteView volume, const Volume& v, const FileHeader& f, int depth, const std::string& where) {
    ByteView data = fileData(volume, f);
    std::string fileWhere = where + ", file " + f.name.text();
    bool pad = f.type == kFileTypePad;
    std::vector<SectionInfo> sections;
    if (!pad) sections = readSections(data, fileWhere);
    char head[128];
    std::snprintf(head, sizeof head, "%#08zx  %-36s  %-11s %#8zx", f.offset, pad ? "(pad)" : f.name.text().c_str(),
                  fileTypeName(f.type).c_str(), f.size);
    std::string text = head;
    if (auto name = userInterfaceName(data, sections)) text += "  " + *name;
    if (f.state != kStateValidFile) text += "  (state " + hexNumber(f.state) + ")";
    line(depth, text);
    if (f.name == kPeiAprioriFile || f.name == kDxeAprioriFile) apriori(volume, v, data, sections, depth + 1);
    this->sections(data, sections, depth + 1, fileWhere);
  }

  void apriori(ByteView volume, const Volume& v, ByteView data, const std::vector<SectionInfo>& sections, int depth) {
    const ByteReader in(data, "a-priori file");
    for (const SectionInfo& s : sections) {
      if (s.type != kSectionRaw) continue;
      for (std::size_t at = s.dataOffset(); at + kGuidSize <= s.end(); at += kGuidSize) {
        Guid name = Guid::at(in, at, "a-priori entry");
        std::string text = "a-priori " + name.text();
        if (const FileHeader* listed = v.find(name)) {
          ByteView listedData = fileData(volume, *listed);
          if (auto ui = userInterfaceName(listedData, readSections(listedData, name.text()))) text += "  " + *ui;
        } else {
          text += "  (not in this volume)";
        }
        line(depth, text);
      }
    }
  }

  void sections(ByteView stream, const std::vector<SectionInfo>& sections, int depth, const std::string& where) {
    for (const SectionInfo& s : sections) {
      if (s.type == kSectionVolumeImage) {
        volume(sectionData(stream, s), s.dataOffset(), depth, where + ", volume image");
      } else if (s.type == kSectionCompression) {
        line(depth, "compression section of " + hexNumber(s.size) + " bytes (not expanded)");
      } else if (s.type == kSectionGuidDefined) {
        guided(stream, s, depth, where);
      }
    }
  }

  void guided(ByteView stream, const SectionInfo& s, int depth, const std::string& where) {
    GuidedSection g = readGuidedSection(stream, s, where);
    if (g.definition != kLzmaSection) {
      line(depth,
           "GUID-defined section " + g.definition.text() + " of " + hexNumber(s.size) + " bytes (not expanded)");
      return;
    }
    if (++compressionNesting_ > kMaxCompressionNesting) {
      throw FormatError(where + ": compressed sections nested more than " + std::to_string(kMaxCompressionNesting) +
                        " deep");
    }
    ByteView compressed = stream.subspan(g.dataOffset, s.end() - g.dataOffset);
    Bytes inner = lzmaDecompress(compressed, std::min(kMaxFlashImageBytes, decompressionLeft_));
    decompressionLeft_ -= inner.size();
    line(depth, "LZMA section " + g.definition.text() + ": " + hexNumber(compressed.size()) + " bytes, " +
                    hexNumber(inner.size()) + " uncompressed");
    std::string innerWhere = where + ", LZMA section";
    sections(inner, readSections(inner, innerWhere), depth + 1, innerWhere);
    --compressionNesting_;
  }

  bool listing_;
  int volumeNesting_ = 0;
  int compressionNesting_ = 0;
  std::uint64_t decompressionLeft_ = kMaxDecompressedBytes;
};

std::string walk(ByteView image, bool listing) {
  std::vector<std::size_t> volumes = topLevelVolumes(image);
  if (volumes.empty()) throw FormatError("no firmware volume in the image");
  Describer d(listing);
  d.line(0, "image of " + hexNumber(image.size()) + " bytes, " + std::to_string(volumes.size()) +
                (volumes.size() == 1 ? " top-level volume" : " top-level volumes"));
  std::size_t expected = 0;
  for (std::size_t offset : volumes) {
    if (offset != expected) d.line(0, hexNumber(expected) + " to " + hexNumber(offset) + ": not a volume");
    d.volume(image.subspan(offset), offset, 0, "volume at " + hexNumber(offset));
    expected = offset + static_cast<std::size_t>(volumeLength(image.subspan(offset)));
  }
  if (expected != image.size()) d.line(0, hexNumber(expected) + " to " + hexNumber(image.size()) + ": not a volume");
  return d.out;
}

}  // namespace

std::string describeImage(ByteView image) { return walk(image, true); }

void checkImage(ByteView image) { walk(image, false); }

}  // namespace velkor::fv
