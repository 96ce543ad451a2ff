// The text listing of a flash image, a walk of its value.
#include "tools/velkor-fv/FlashListing.h"

#include <cstdio>

#include "formats/FfsLayout.h"
#include "formats/HexText.h"

namespace velkor::tools::fv {

namespace {

using namespace formats;
using namespace formats::ffs;

class Listing {
 public:
  std::string out;

  void line(int depth, const std::string& item) {
    out.append(2 * static_cast<std::size_t>(depth), ' ').append(item).push_back('\n');
  }

  void volume(const ImageVolume& v, int depth) {
    const Volume& h = v.volume;
    std::string text = "volume " + h.label() + " at " + hexNumber(v.offset) + ": " + hexNumber(h.length) +
                       " bytes, " + (h.ffs3 ? "FFSv3" : "FFSv2") + (v.pei ? ", PEI" : "") + ", free " +
                       hexNumber(h.length - h.freeOffset) + " bytes from " + hexNumber(h.freeOffset);
    if (!h.freeSpaceErased) text += ", data in its free space";
    line(depth, text);
    for (const ImageFile& f : v.files) file(f, depth + 1);
  }

 private:
  void file(const ImageFile& f, int depth) {
    const FileHeader& h = f.header;
    char head[128];
    std::snprintf(head, sizeof head, "%#08zx  %-36s  %-11s %#8zx", h.offset,
                  h.type == kFileTypePad ? "(pad)" : h.name.text().c_str(), fileTypeName(h.type).c_str(), h.size);
    std::string text = head;
    if (f.userInterface) text += "  " + *f.userInterface;
    if (h.state != kStateValidFile) text += "  (state " + hexNumber(h.state) + ")";
    line(depth, text);
    for (const AprioriEntry& entry : f.apriori) {
      std::string item = "a-priori " + entry.name.text();
      if (!entry.inVolume) {
        item += "  (not in this volume)";
      } else if (entry.userInterface) {
        item += "  " + *entry.userInterface;
      }
      line(depth + 1, item);
    }
    sections(f.sections, depth + 1);
  }

  void sections(const std::vector<ImageSection>& sections, int depth) {
    for (const ImageSection& s : sections) {
      if (!s.volume.empty()) {
        volume(s.volume.front(), depth);
      } else if (s.info.type == kSectionCompression) {
        line(depth, "compression section of " + hexNumber(s.info.size) + " bytes (not expanded)");
      } else if (s.expanded) {
        line(depth, "LZMA section " + s.guided->definition.text() + ": " +
                        hexNumber(s.info.end() - s.guided->dataOffset) + " bytes, " + hexNumber(s.stream.size()) +
                        " uncompressed");
        this->sections(s.sections, depth + 1);
      } else if (s.guided) {
        line(depth, "GUID-defined section " + s.guided->definition.text() + " of " + hexNumber(s.info.size) +
                        " bytes (not expanded)");
      }
    }
  }
};

}  // namespace

std::string listImage(const FlashImage& image) {
  Listing listing;
  listing.line(0, "image of " + hexNumber(image.bytes.size()) + " bytes, " + std::to_string(image.volumes.size()) +
                      (image.volumes.size() == 1 ? " top-level volume" : " top-level volumes"));
  // Volumes and the stretches between them, in the order of the image.
  auto gap = image.gaps.begin();
  for (const ImageVolume& v : image.volumes) {
    for (; gap != image.gaps.end() && gap->offset < v.offset; ++gap) {
      listing.line(0, hexNumber(gap->offset) + " to " + hexNumber(gap->end) + ": not a volume");
    }
    listing.volume(v, 0);
  }
  for (; gap != image.gaps.end(); ++gap) {
    listing.line(0, hexNumber(gap->offset) + " to " + hexNumber(gap->end) + ": not a volume");
  }
  return listing.out;
}

}  // namespace velkor::tools::fv
