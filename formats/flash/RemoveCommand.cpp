// The remove command: read and check, remove, rewrite, write and read back.
#include "formats/flash/RemoveCommand.h"

#include "formats/FileIo.h"
#include "formats/FormatError.h"
#include "formats/HexText.h"
#include "formats/Limits.h"
#include "formats/flash/CompressedPeiVolume.h"
#include "formats/flash/InfoReport.h"
#include "formats/flash/PeimRemoval.h"

namespace velkor::fv {

namespace {

using namespace formats;

// The image written must parse as `info` parses it, with none of the
// files in its PEI volume.
void checkWrittenImage(ByteView written, const std::vector<Guid>& names) {
  checkImage(written);
  // Searched afresh, because positions found in the input need not hold for the rewritten image.
  const CompressedPeiVolume where = findCompressedPeiVolume(written);
  for (const Guid& name : names) {
    if (where.pei.find(name) != nullptr) throw FormatError("file " + name.text() + " is still in the PEI volume");
  }
}

}  // namespace

// Edits a copy of the decompressed PEI volume, builds the new image around it in memory, and
// checks the result twice: before the output is touched and again on the bytes read back.
std::vector<std::string> removeFromImage(const RemoveRequest& request) {
  const Bytes image = readFileBounded(request.input, kMaxFlashImageBytes);
  // Given the input's name itself, so it stays outside the try, whose handler puts that name in
  // front.
  requireFlashImage(image, request.input);
  Bytes written;
  std::vector<Removal> removals;
  std::string peiVolume;
  try {
    checkImage(image);
    const CompressedPeiVolume where = findCompressedPeiVolume(image);
    peiVolume = where.pei.label();
    auto start = where.decompressed.begin() + static_cast<std::ptrdiff_t>(where.peiOffset);
    // A copy, so that rewriteImage still gets the volume as it was found along with the edited
    // one.
    Bytes pei(start, start + static_cast<std::ptrdiff_t>(where.pei.length));
    removals = removePeims(pei, request.names);
    written = rewriteImage(image, where, pei);
    // Checked before writing, so an image that fails never reaches the output path.
    checkWrittenImage(written, request.names);
  } catch (const FormatError& e) {
    throw FormatError(request.input + ": " + e.what());
  }
  writeFileAtomic(request.output, written, [&](ByteView back) {
    try {
      checkWrittenImage(back, request.names);
    } catch (const FormatError& e) {
      throw FormatError(request.output + ": the image written does not read back: " + e.what());
    }
  });

  std::vector<std::string> summary;
  for (const Removal& r : removals) {
    // Offset and size are those the file had before removal.
    summary.push_back(r.name.text() + ": removed from " + hexNumber(r.offset) + " of the PEI volume " + peiVolume +
                      ", " + hexNumber(r.size) + " bytes" + (r.fromApriori ? ", and from the a-priori list" : ""));
  }
  return summary;
}

}  // namespace velkor::fv
