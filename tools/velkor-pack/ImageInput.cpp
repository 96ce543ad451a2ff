// Reading the images an FFS file holds.
#include "tools/velkor-pack/ImageInput.h"

#include "formats/FfsLayout.h"
#include "formats/FileKind.h"
#include "formats/PeImage.h"
#include "formats/RunnableImage.h"
#include "formats/TeImage.h"

namespace velkor::tools::pack {

using namespace formats;

ImageSection imageSection(ByteView image, const std::string& source) {
  const std::optional<std::string> found = fileKind(image);
  if (found && *found == kind::kDebugCopy) throw WrongKindError(source, *found, kind::kImage);
  try {
    if (looksLikeTeImage(image) || looksLikePeImage(image)) checkRunnableImage(image);
    if (looksLikeTeImage(image)) return {ffs::kSectionTe, parseTeImage(image).baseOffset(), 0};
    if (looksLikePeImage(image)) return {ffs::kSectionPe32, 0, parsePeImage(image).sectionAlignment};
  } catch (const FormatError& e) {
    throw FormatError(source + ": " + e.what());
  }
  if (found) throw WrongKindError(source, *found, kind::kImage);
  throw FormatError(source + " is neither a PE32 nor a TE image");
}

}  // namespace velkor::tools::pack
