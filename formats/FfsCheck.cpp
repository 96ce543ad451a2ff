// Checking lone FFS files.
#include "formats/FfsCheck.h"

#include <algorithm>

#include "formats/FfsLayout.h"
#include "formats/FileKind.h"
#include "formats/HexText.h"
#include "formats/RunnableImage.h"
#include "formats/Sections.h"

namespace velkor::formats {

using namespace ffs;

FileHeader checkFfsFile(ByteView bytes, const std::string& source) {
  FileHeader h;
  try {
    h = readFileHeader(bytes, 0, 0x00, false, source);
  } catch (const FormatError& e) {
    refuseAsKind(bytes, source, kind::kFfsFile, e);
  }
  if (h.size != bytes.size()) {
    throw FormatError(source + ": holds " + hexNumber(bytes.size()) + " bytes, its header says " + hexNumber(h.size));
  }
  if (h.state != kStateValidFile) {
    throw FormatError(source + ": state byte " + hexNumber(bytes[kFileState]) +
                      " does not mark a valid file (\"header and data valid\" as a packager writes it, " +
                      hexNumber(kStateValidFile) + ")");
  }
  if (!dataChecksumHolds(bytes, h)) throw FormatError(source + ": bad data checksum");
  readSections(fileData(bytes, h), source);
  return h;
}

PeimFile checkPeimFile(std::string source, Bytes bytes) {
  const FileHeader h = checkFfsFile(bytes, source);
  if (h.type != kFileTypePeim) throw FormatError(source + ": a " + fileTypeName(h.type) + " file, not a PEIM");
  const ByteView data = fileData(bytes, h);
  const std::vector<SectionInfo> sections = readSections(data, source);
  const auto image = std::find_if(sections.begin(), sections.end(), [](const SectionInfo& s) {
    return s.type == kSectionPe32 || s.type == kSectionTe;
  });
  if (image == sections.end()) throw FormatError(source + ": no PE32 or TE section");
  try {
    checkRunnableImage(sectionData(data, *image));
  } catch (const FormatError& e) {
    throw FormatError(source + ": its " + (image->type == kSectionTe ? "TE" : "PE32") + " section: " + e.what());
  }
  return {std::move(source), std::move(bytes), h};
}

}  // namespace velkor::formats
