// Describing a flash image, volume by volume.
#include "tools/velkor-fv/InfoReport.h"

#include <cstdio>

#include "tools/velkor-fv/CompressedPeiVolume.h"
#include "tools/velkor-fv/FfsFormat.h"
#include "tools/velkor-fv/FvError.h"
#include "tools/velkor-fv/Lzma.h"
#include "tools/velkor-fv/Sections.h"
#include "tools/velkor-fv/Volume.h"

namespace velkor::fv {

namespace {

using namespace ffs;

// Lists a flash image as indented text by walking it recursively. describeImage takes the
// top-level volumes in order; each volume lists its files, each file its sections, and a section
// can lead back to a nested volume or, after LZMA decompression, to another run of sections. All
// of them append to the one shared vector of lines, so the order of calls is the order of the
// listing. The depth only sets the indentation, while the location text grows with each level for
// use in error messages.
constexpr std::size_t kGuidSize = 16;

class Describer {
 public:
  std::vector<std::string> lines;

  // The offset is only printed: it counts from the start of the image for a top-level volume and
  // from the start of the section stream for a nested one. The data begins at the volume but may
  // run on past its end.
  void volume(ByteView data, std::size_t offset, int depth, const std::string& where) {
    Volume v = readVolume(data, where);
    std::string text = "volume " + v.label() + " at " + hex(offset) + ": " + hex(v.length) + " bytes, " +
                       (v.ffs3 ? "FFSv3" : "FFSv2") + (isPeiVolume(v) ? ", PEI" : "") + ", free " +
                       hex(v.length - v.freeOffset) + " bytes from " + hex(v.freeOffset);
    if (!v.freeSpaceErased) text += ", data in its free space";
    line(depth, text);
    // Cuts off what follows the volume; the file offsets used below count from its first byte.
    ByteView bytes = data.first(v.length);
    for (const FileHeader& f : v.files) file(bytes, v, f, depth + 1, where);
  }

 private:
  void line(int depth, const std::string& text) { lines.push_back(std::string(2 * depth, ' ') + text); }

  void file(ByteView volume, const Volume& v, const FileHeader& f, int depth, const std::string& where) {
    ByteView data = volume.subspan(f.dataOffset(), f.size - f.headerSize);
    std::string fileWhere = where + ", file " + f.name.text();
    bool pad = f.type == kFileTypePad;
    std::vector<SectionInfo> sections;
    // Pad files are not parsed for sections, so their list stays empty and they show neither a
    // name nor nested items.
    if (!pad) sections = readSections(data, fileWhere);
    char head[128];
    // The offset is zero-filled to eight characters with its prefix, so 0x48 prints as 0x000048;
    // the size is padded with spaces instead.
    std::snprintf(head, sizeof head, "%#08zx  %-36s  %-11s %#8zx", f.offset, pad ? "(pad)" : f.name.text().c_str(),
                  fileTypeName(f.type).c_str(), f.size);
    std::string text = head;
    if (auto name = userInterfaceName(data, sections)) text += "  " + *name;
    if (f.state != kStateValidFile) text += "  (state " + hex(f.state) + ")";
    line(depth, text);
    // The list is recognised by the file's GUID, not its type, and its entries are printed before
    // any nested sections.
    if (f.name == kPeiAprioriFile || f.name == kDxeAprioriFile) apriori(volume, v, data, sections, depth + 1);
    // The parameterless name here is the local vector, which hides the method, so the call needs
    // this->.
    this->sections(data, sections, depth + 1, fileWhere);
  }

  void apriori(ByteView volume, const Volume& v, ByteView data, const std::vector<SectionInfo>& sections, int depth) {
    for (const SectionInfo& s : sections) {
      if (s.type != kSectionRaw) continue;
      // Only whole GUIDs are taken: 40 bytes of data give two entries, and the last 8 bytes are
      // ignored.
      for (std::size_t at = s.dataOffset(); at + kGuidSize <= s.end(); at += kGuidSize) {
        Guid name = Guid::at(data, at, "a-priori entry");
        std::string text = "a-priori " + name.text();
        // An entry is only a GUID, so the readable name comes from looking up the file in the same
        // volume and parsing its sections. An entry without such a file is still listed, with a
        // note.
        if (const FileHeader* listed = v.find(name)) {
          ByteView listedData = volume.subspan(listed->dataOffset(), listed->size - listed->headerSize);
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
      ByteView data = stream.subspan(s.dataOffset(), s.size - s.headerSize);
      if (s.type == kSectionVolumeImage) {
        volume(data, s.dataOffset(), depth, where + ", volume image");
      } else if (s.type == kSectionCompression) {
        line(depth, "compression section of " + hex(s.size) + " bytes (not expanded)");
      } else if (s.type == kSectionGuidDefined) {
        guided(stream, s, depth, where);
      }
    }
  }

  void guided(ByteView stream, const SectionInfo& s, int depth, const std::string& where) {
    GuidedSection g = readGuidedSection(stream, s, where);
    // Only the LZMA definition is expanded; sections with another GUID get one line and end the
    // descent here.
    if (g.definition != kLzmaSection) {
      line(depth, "GUID-defined section " + g.definition.text() + " of " + hex(s.size) + " bytes (not expanded)");
      return;
    }
    ByteView compressed = stream.subspan(g.dataOffset, s.end() - g.dataOffset);
    Bytes inner = lzmaDecompress(compressed);
    line(depth, "LZMA section " + g.definition.text() + ": " + hex(compressed.size()) + " bytes, " + hex(inner.size()) +
                    " uncompressed");
    std::string innerWhere = where + ", LZMA section";
    // The decompressed buffer belongs to this call and outlives the recursion that views it; the
    // lines keep their own text. Offsets printed below this level count within the decompressed
    // data.
    sections(inner, readSections(inner, innerWhere), depth + 1, innerWhere);
  }
};

}  // namespace

std::vector<std::string> describeImage(ByteView image) {
  std::vector<std::size_t> volumes = topLevelVolumes(image);
  if (volumes.empty()) throw FvError("no firmware volume in the image");
  Describer d;
  d.lines.push_back("image of " + hex(image.size()) + " bytes, " + std::to_string(volumes.size()) +
                    (volumes.size() == 1 ? " top-level volume" : " top-level volumes"));
  std::size_t expected = 0;
  for (std::size_t offset : volumes) {
    // The end of the previous volume is where the next should start. If one ends at 0x84000 and
    // the next starts at 0x90000, the range between is reported as not a volume.
    if (offset != expected) d.lines.push_back(hex(expected) + " to " + hex(offset) + ": not a volume");
    d.volume(image.subspan(offset), offset, 0, "volume at " + hex(offset));
    expected = offset + static_cast<std::size_t>(read64(image, offset + kVolumeLength, "volume length"));
  }
  // Reports a tail after the last volume, which the loop cannot see.
  if (expected != image.size()) d.lines.push_back(hex(expected) + " to " + hex(image.size()) + ": not a volume");
  return d.lines;
}

}  // namespace velkor::fv
