// Checking FFS files and images.
#include "tools/pack/FfsInput.h"

#include "formats/FfsFile.h"
#include "formats/FfsLayout.h"
#include "formats/FileKind.h"
#include "formats/HexText.h"
#include "formats/PeImage.h"
#include "formats/RunnableImage.h"
#include "formats/Sections.h"
#include "formats/TeImage.h"

namespace velkor::pack {

using namespace formats;
using formats::hexNumber;

// Vets files and images before they are packed, reporting problems as a FormatError that names the
// source. checkFfsFile goes from the outside in: header, size, data checksum, state, then the
// sections, so the later steps work on a file whose length is already known to match its header.
// imageSection tells TE from PE32 by signature and returns what the file builder needs to place
// the image.
void checkFfsFile(ByteView file, const std::string& source) {
  if (file.size() < ffs::kFileHeaderSize) throw FormatError(source + " is too short for an FFS file header");
  FileHeader header;
  try {
    header = readFileHeader(file, 0, 0x00, false, source);
  } catch (const FormatError& e) {
    refuseAsKind(file, source, "an FFS file", "make one with velkor-pack ffs", e);
  }
  if (header.size != file.size()) {
    throw FormatError(source + " holds " + std::to_string(file.size()) + " bytes but its header says " +
                      std::to_string(header.size));
  }
  if (!dataChecksumHolds(file, header)) throw FormatError(source + " has a bad data checksum");
  if (header.state != ffs::kStateValidFile) {
    throw FormatError(source + " has the state byte " + hexNumber(file[ffs::kFileState]) +
                      ", not \"header and data valid\" for erase polarity 0");
  }
  // The parsed sections are dropped; the call is made for the errors it throws on a malformed
  // section list.
  readSections(fileData(file, header), source);
}

ImageSection imageSection(ByteView image, const std::string& source) {
  try {
    // Data with neither signature skips this check and falls through to the final error instead of
    // a parser's message.
    if (looksLikeTeImage(image) || looksLikePeImage(image)) checkRunnableImage(image);
    if (looksLikeTeImage(image)) return {ffs::kSectionTe, parseTeImage(image).baseOffset(), 0};
    if (looksLikePeImage(image)) return {ffs::kSectionPe32, 0, parsePeImage(image).sectionAlignment};
  } catch (const FormatError& e) {
    throw FormatError(source + ": " + e.what());
  }
  throw FormatError(source + " is neither a PE32 nor a TE image");
}

}  // namespace velkor::pack
