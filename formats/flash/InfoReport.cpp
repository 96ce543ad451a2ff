// Describing a flash image, volume by volume.
#include "formats/flash/InfoReport.h"

#include <algorithm>
#include <cstdio>
#include <map>
#include <optional>

#include "formats/FfsLayout.h"
#include "formats/FileKind.h"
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

using Json = nlohmann::ordered_json;

// Walks volumes, files and sections depth first, writing the listing, the
// JSON description, or neither (a check). The depth of volumes and of
// compressed sections, the bytes decompressed and the items walked (and so
// the lines listed) are bounded, so a hostile image can exhaust neither the
// stack, nor the memory, nor the time, nor the reader of the listing.
class Describer {
 public:
  // The mode changes only what is produced: parsing, nesting limits and budgets apply alike in all
  // three, so a check refuses whatever a listing would.
  enum class Output { None, Text, Json };
  explicit Describer(Output output) : output_(output) {}

  // The lines so far, each ending in a newline; one string, as a listing
  // can run to millions of lines.
  std::string out;

  // Indents by two spaces per level, so depth 2 starts with four. Callers need not test the mode,
  // as this does nothing outside Text.
  void line(int depth, const std::string& item) {
    if (output_ != Output::Text) return;
    out.append(2 * static_cast<std::size_t>(depth), ' ').append(item).push_back('\n');
  }

  // Entry point of the recursion: volume() calls file(), which calls sections(), which comes back
  // here for a volume image and goes through guided() for LZMA data. The data starts at the volume
  // and may run past its end; offset is only reported, never used to index. Outside Json mode the
  // result is null.
  Json volume(ByteView data, std::size_t offset, int depth, const std::string& where) {
    // Raised on entry and lowered on the normal way out. An exception leaves it raised, so a
    // Describer should not be used again after one.
    if (++volumeNesting_ > kMaxVolumeNesting) {
      throw FormatError(where + ": volumes nested more than " + std::to_string(kMaxVolumeNesting) + " deep");
    }
    Volume v = readVolume(data, where);
    std::string text = "volume " + v.label() + " at " + hexNumber(offset) + ": " + hexNumber(v.length) + " bytes, " +
                       (v.ffs3 ? "FFSv3" : "FFSv2") + (isPeiVolume(v) ? ", PEI" : "") + ", free " +
                       hexNumber(v.length - v.freeOffset) + " bytes from " + hexNumber(v.freeOffset);
    if (!v.freeSpaceErased) text += ", data in its free space";
    line(depth, text);
    // One for the volume itself plus one per file, charged before the per-file records are built.
    count(1 + v.files.size(), where);
    ByteView bytes = data.first(v.length);

    // Each file's sections are read once; the a-priori entries find the
    // files they name by name, however often they name them.
    std::vector<FileWalk> walks;
    std::map<Guid, const FileWalk*> byName;
    // byName keeps pointers to the elements of walks, so the vector must never reallocate while it
    // is filled; without the reserve those pointers would dangle.
    walks.reserve(v.files.size());
    for (const FileHeader& f : v.files) {
      // The record refers to the header inside v.files and does not copy it, so v has to outlive
      // walks.
      FileWalk& walk = walks.emplace_back(FileWalk{f, fileData(bytes, f), {}, {}});
      // A pad file keeps an empty section list and no user-interface name, but is still listed and
      // entered in byName.
      if (f.type != kFileTypePad) {
        walk.sections = readSections(walk.data, where + ", file " + f.name.text());
        count(walk.sections.size(), where);
        walk.userInterface = userInterfaceName(walk.data, walk.sections);
      }
      // emplace leaves an existing entry alone, so when several files share a name, lookups find
      // the first.
      byName.emplace(f.name, &walk);
    }
    Json files = Json::array();
    // A second pass, because an a-priori file may name files that come after it in the volume;
    // byName must be complete before file() is called.
    for (const FileWalk& f : walks) {
      Json described = file(f, byName, depth + 1, where);
      if (json()) files.push_back(std::move(described));
    }
    --volumeNesting_;
    if (!json()) return nullptr;
    // A volume without a name gets a null guid here.
    return {{"guid", v.name ? Json(v.name->text()) : Json()},
            {"file_system", v.fileSystem.text()},
            {"offset", offset},
            {"length", v.length},
            {"ffs_version", v.ffs3 ? 3 : 2},
            {"pei", isPeiVolume(v)},
            {"erase_byte", v.eraseByte},
            {"alignment", v.alignment()},
            {"free_offset", v.freeOffset},
            {"free_bytes", v.length - v.freeOffset},
            {"free_space_erased", v.freeSpaceErased},
            {"files", std::move(files)}};
  }

 private:
  // What the first pass over a volume learns about a file, kept so that file() and apriori() need
  // not parse its sections again.
  struct FileWalk {
    const FileHeader& header;
    ByteView data;
    std::vector<SectionInfo> sections;
    std::optional<std::string> userInterface;
  };
  using FilesByName = std::map<Guid, const FileWalk*>;

  bool json() const { return output_ == Output::Json; }

  // Draws on one budget for the whole image. Comparing before subtracting keeps the unsigned
  // counter from wrapping: with 3 left, 3 items pass and leave 0, and the next single item throws.
  void count(std::size_t items, const std::string& where) {
    if (items > itemsLeft_) {
      throw FormatError(where + ": the image holds more than " + std::to_string(kMaxImageItems) +
                        " volumes, files, sections and a-priori entries");
    }
    itemsLeft_ -= items;
  }

  Json file(const FileWalk& walk, const FilesByName& byName, int depth, const std::string& where) {
    const FileHeader& f = walk.header;
    std::string fileWhere = where + ", file " + f.name.text();
    char head[128];
    // The offset is zero-padded to eight characters including the prefix, so 0x48 prints as
    // 0x000048, while the size is padded with spaces. snprintf cuts at the buffer's end; the
    // user-interface name, whose length the image decides, is therefore appended to the string
    // instead.
    std::snprintf(head, sizeof head, "%#08zx  %-36s  %-11s %#8zx", f.offset,
                  f.type == kFileTypePad ? "(pad)" : f.name.text().c_str(), fileTypeName(f.type).c_str(), f.size);
    std::string text = head;
    const std::optional<std::string>& ui = walk.userInterface;
    if (ui) text += "  " + *ui;
    if (f.state != kStateValidFile) text += "  (state " + hexNumber(f.state) + ")";
    line(depth, text);
    Json entries = nullptr;
    // The a-priori entries are listed ahead of the file's sections. For other files the value
    // stays null, which sets them apart from an a-priori file with an empty list.
    if (f.name == kPeiAprioriFile || f.name == kDxeAprioriFile) entries = apriori(walk, byName, depth + 1, fileWhere);
    // Runs in every mode, since this is what reaches nested volumes and compressed data.
    Json described = sections(walk.data, walk.sections, depth + 1, fileWhere);
    if (!json()) return nullptr;
    return {{"guid", f.name.text()},
            {"type", f.type},
            {"type_name", fileTypeName(f.type)},
            {"offset", f.offset},
            {"size", f.size},
            {"attributes", f.attributes},
            {"data_alignment", f.dataAlignment()},
            {"state", f.state},
            {"ui_name", ui ? Json(*ui) : Json()},
            {"sections", std::move(described)},
            {"apriori", std::move(entries)}};
  }

  Json apriori(const FileWalk& walk, const FilesByName& byName, int depth, const std::string& where) {
    const ByteReader in(walk.data, "a-priori file");
    Json entries = Json::array();
    for (const SectionInfo& s : walk.sections) {
      if (s.type != kSectionRaw) continue;
      // Charged for the whole section before any entry is listed, so an oversized list is refused
      // without first filling the output.
      count(s.dataSize() / kGuidSize, where);
      // Only whole GUIDs are read: a raw section with 40 bytes of data gives entries at 0 and 16
      // and leaves the last 8 bytes alone.
      for (std::size_t at = s.dataOffset(); at + kGuidSize <= s.end(); at += kGuidSize) {
        Guid name = Guid::at(in, at, "a-priori entry");
        std::string text = "a-priori " + name.text();
        std::optional<std::string> ui;
        // The lookup covers only the volume that holds the a-priori file, so a file in another
        // volume is reported as not in this one.
        const auto found = byName.find(name);
        const bool listed = found != byName.end();
        if (listed) {
          ui = found->second->userInterface;
          if (ui) text += "  " + *ui;
        } else {
          text += "  (not in this volume)";
        }
        line(depth, text);
        if (json()) {
          entries.push_back(
              {{"guid", name.text()}, {"in_volume", listed}, {"ui_name", ui ? Json(*ui) : Json()}});
        }
      }
    }
    return entries;
  }

  // Descends into the sections of one stream, which is either a file's data or a decompressed
  // buffer. The caller must already have charged them with count(), as volume() and guided() do.
  // Offsets are relative to that stream.
  Json sections(ByteView stream, const std::vector<SectionInfo>& sections, int depth, const std::string& where) {
    Json described = Json::array();
    for (const SectionInfo& s : sections) {
      // A listing or a check builds no JSON: an image may hold 2^18 sections.
      Json section;
      if (json()) {
        section = {{"type", s.type}, {"type_name", sectionTypeName(s.type)}, {"offset", s.offset}, {"size", s.size}};
      }
      if (s.type == kSectionVolumeImage) {
        // Called in every mode for its checks and lines; only the returned description depends on
        // Json.
        Json inner = volume(sectionData(stream, s), s.dataOffset(), depth, where + ", volume image");
        if (json()) section["volume"] = std::move(inner);
      } else if (s.type == kSectionCompression) {
        // What such a section holds is neither listed nor checked.
        line(depth, "compression section of " + hexNumber(s.size) + " bytes (not expanded)");
      } else if (s.type == kSectionGuidDefined) {
        guided(stream, s, depth, where, section);
      }
      if (json()) described.push_back(std::move(section));
    }
    return described;
  }

  // Adds its findings to the caller's section object rather than returning them. Only LZMA
  // sections are opened; another definition gets a line, and in Json mode its GUID, and ends
  // there.
  void guided(ByteView stream, const SectionInfo& s, int depth, const std::string& where, Json& section) {
    GuidedSection g = readGuidedSection(stream, s, where);
    if (json()) section["definition"] = g.definition.text();
    if (g.definition != kLzmaSection) {
      line(depth,
           "GUID-defined section " + g.definition.text() + " of " + hexNumber(s.size) + " bytes (not expanded)");
      return;
    }
    // Counted apart from volume nesting, as an LZMA stream can hold a further LZMA section with no
    // volume in between.
    if (++compressionNesting_ > kMaxCompressionNesting) {
      throw FormatError(where + ": compressed sections nested more than " + std::to_string(kMaxCompressionNesting) +
                        " deep");
    }
    ByteView compressed = stream.subspan(g.dataOffset, s.end() - g.dataOffset);
    // The limit is the smaller of the cap for one stream and what is left for the whole walk. The
    // subtraction that follows relies on the output staying within it, or the unsigned remainder
    // would wrap.
    Bytes inner = lzmaDecompress(compressed, std::min(kMaxFlashImageBytes, decompressionLeft_));
    decompressionLeft_ -= inner.size();
    line(depth, "LZMA section " + g.definition.text() + ": " + hexNumber(compressed.size()) + " bytes, " +
                    hexNumber(inner.size()) + " uncompressed");
    std::string innerWhere = where + ", LZMA section";
    // The views handed down point into inner, so the buffer has to live until the recursion below
    // returns.
    const std::vector<SectionInfo> innerSections = readSections(inner, innerWhere);
    count(innerSections.size(), innerWhere);
    Json described = sections(inner, innerSections, depth + 1, innerWhere);
    if (json()) {
      section["uncompressed_size"] = inner.size();
      section["sections"] = std::move(described);
    }
    --compressionNesting_;
  }

  Output output_;
  int volumeNesting_ = 0;
  int compressionNesting_ = 0;
  // Shared by sibling and nested sections alike, so many small streams are bounded as well as one
  // large one. It is never refilled, hence one Describer per image.
  std::uint64_t decompressionLeft_ = kMaxDecompressedBytes;
  std::size_t itemsLeft_ = kMaxImageItems;
};

// Hands each top-level volume's offset to `volume`, and the stretches
// between them to `gap`.
template <typename VolumeFn, typename GapFn>
void eachTopLevel(ByteView image, const std::vector<std::size_t>& volumes, VolumeFn volume, GapFn gap) {
  if (volumes.empty()) throw FormatError("no firmware volume in the image");
  std::size_t expected = 0;
  for (std::size_t offset : volumes) {
    // Relies on the offsets being in ascending order. With a volume of 0x1000 bytes at 0 and the
    // next at 0x3000, gap gets 0x1000 and 0x3000.
    if (offset != expected) gap(expected, offset);
    volume(offset);
    expected = offset + static_cast<std::size_t>(volumeLength(image.subspan(offset)));
  }
  // Bytes after the last volume count as a gap too.
  if (expected != image.size()) gap(expected, image.size());
}

std::string walk(ByteView image, bool listing) {
  const std::vector<std::size_t> volumes = topLevelVolumes(image);
  Describer d(listing ? Describer::Output::Text : Describer::Output::None);
  if (!volumes.empty()) {
    d.line(0, "image of " + hexNumber(image.size()) + " bytes, " + std::to_string(volumes.size()) +
                  (volumes.size() == 1 ? " top-level volume" : " top-level volumes"));
  }
  // With no volumes this throws, so no caller receives an empty description.
  eachTopLevel(
      image, volumes,
      [&](std::size_t offset) { d.volume(image.subspan(offset), offset, 0, "volume at " + hexNumber(offset)); },
      [&](std::size_t from, std::size_t to) { d.line(0, hexNumber(from) + " to " + hexNumber(to) + ": not a volume"); });
  return d.out;
}

}  // namespace

std::string describeImage(ByteView image) { return walk(image, true); }

nlohmann::ordered_json describeImageJson(ByteView image) {
  Describer d(Describer::Output::Json);
  Json volumes = Json::array();
  Json gaps = Json::array();
  eachTopLevel(
      image, topLevelVolumes(image),
      [&](std::size_t offset) {
        // The same Describer serves each top-level volume, which makes the item and decompression
        // budgets hold for the image as a whole.
        volumes.push_back(d.volume(image.subspan(offset), offset, 0, "volume at " + hexNumber(offset)));
      },
      [&](std::size_t from, std::size_t to) { gaps.push_back({{"offset", from}, {"end", to}}); });
  return {{"format", kImageJsonFormat}, {"size", image.size()}, {"volumes", std::move(volumes)}, {"gaps", std::move(gaps)}};
}

// The text is empty in this mode and dropped; the outcome is whether the walk throws.
void checkImage(ByteView image) { walk(image, false); }

void requireFlashImage(ByteView image, const std::string& source) {
  const std::optional<std::string> kind = fileKind(image);
  // Compares against the wording fileKind returns, so the two texts must change together. An image
  // of no recognised kind passes here.
  if (kind && *kind != "a firmware volume") {
    throw FormatError(source + " is " + *kind + ", not a flash image (velkor-fv insert puts FFS files into one)");
  }
}

}  // namespace velkor::fv
