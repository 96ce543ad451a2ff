// Finding the base for the debug link.
#include "tools/velkor-pack/DebugLinkBase.h"

#include <vector>

#include "formats/PeImage.h"

namespace velkor::tools::pack {

using namespace formats;

namespace {

std::vector<PeSection> loadableSections(const PeHeaders& image) {
  std::vector<PeSection> sections;
  for (const PeSection& section : image.sections) {
    if ((section.characteristics & kSectionDiscardable) == 0) sections.push_back(section);
  }
  return sections;
}

}  // namespace

std::uint32_t debugLinkBase(ByteView imageFile, ByteView trialFile) {
  const PeHeaders image = parsePeImage(imageFile);
  const PeHeaders trial = parsePeImage(trialFile);
  const std::vector<PeSection> want = loadableSections(image);
  const std::vector<PeSection> have = loadableSections(trial);
  if (want.empty() || want.size() != have.size()) {
    throw FormatError("the debug link holds " + std::to_string(have.size()) + " loadable sections, the image " +
                    std::to_string(want.size()));
  }
  if (trial.imageBase != image.imageBase) throw FormatError("the trial debug link is not linked at the image's base");
  const std::uint32_t shift = have[0].rva - want[0].rva;
  // The section that ends with the debug directory is longer in the debug
  // link, whose directory has an entry more.
  const std::uint32_t debugRva = image.directories[kDirectoryDebug].rva;
  for (std::size_t i = 0; i < want.size(); ++i) {
    const bool holdsDebug = debugRva >= want[i].rva && debugRva - want[i].rva < want[i].virtualSize;
    const bool sizeFits = holdsDebug ? have[i].virtualSize >= want[i].virtualSize : have[i].virtualSize == want[i].virtualSize;
    if (have[i].name != want[i].name || !sizeFits || have[i].rva - want[i].rva != shift) {
      throw FormatError("section " + have[i].name + " of the debug link does not match section " + want[i].name +
                      " of the image in size or place");
    }
  }
  return image.imageBase - shift;  // wraps below 4 GiB, as the 32-bit addresses in the link do
}

}  // namespace velkor::tools::pack
