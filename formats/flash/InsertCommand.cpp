// The insert command: read and check, place, rewrite, write and read back.
#include "formats/flash/InsertCommand.h"

#include "formats/FileIo.h"
#include "formats/HexText.h"
#include "formats/Limits.h"
#include "formats/flash/CompressedPeiVolume.h"
#include "formats/flash/InfoReport.h"
#include "formats/flash/PeimInsertion.h"

namespace velkor::fv {

namespace {

using namespace formats;
using formats::hexNumber;

// The image written must parse as `info` parses it, with every file in its
// PEI volume.
void checkWrittenImage(ByteView written, const std::vector<PeimFile>& files) {
  // The whole image is walked first, so a parse error anywhere in it is reported before a missing
  // file. The loop then looks for names only, not contents.
  checkImage(written);
  const CompressedPeiVolume where = findCompressedPeiVolume(written);
  for (const PeimFile& f : files) {
    if (where.pei.find(f.header.name) == nullptr) {
      throw FormatError("file " + f.header.name.text() + " is missing from the PEI volume written");
    }
  }
}

}  // namespace

Insertion insertIntoImage(ByteView image, const std::vector<PeimFile>& files, bool apriori, bool replace) {
  checkImage(image);
  const CompressedPeiVolume where = findCompressedPeiVolume(image);
  auto start = where.decompressed.begin() + static_cast<std::ptrdiff_t>(where.peiOffset);
  // Edits go to a copy of the PEI volume. The stream in where stays as found, and rewriteImage
  // later puts the edited copy back at the same offset.
  Bytes pei(start, start + static_cast<std::ptrdiff_t>(where.pei.length));
  Insertion insertion;
  insertion.peiVolume = where.pei.label();
  if (replace) {
    std::vector<Guid> names;
    for (const PeimFile& f : files) names.push_back(f.header.name);
    // Removal comes before appending; afterwards the old and new files would share their names.
    insertion.replaced = removePeims(pei, names, true);
  }
  // From here on the order matters: files are placed, then listed as a-priori, and only the
  // finished volume is compressed into the image.
  insertion.placements = appendPeims(pei, files);
  if (apriori) addToApriori(pei, files);
  insertion.image = rewriteImage(image, where, pei);
  checkWrittenImage(insertion.image, files);
  return insertion;
}

std::vector<std::string> insertPeims(const InsertRequest& request) {
  // Comes before any reading, so an output path that clashes with one of the PEIM files is refused
  // at once.
  requireDistinctOutput(request.output, {request.files.begin(), request.files.end()});
  const Bytes image = readFileBounded(request.input, kMaxFlashImageBytes);
  requireFlashImage(image, request.input);
  std::vector<PeimFile> files;
  for (const std::string& path : request.files) {
    // Each file is checked under its own path, outside the try block below, so its errors are not
    // prefixed with the image's name.
    files.push_back(checkPeimFile(path, readFileBounded(path, kMaxFlashImageBytes)));
  }

  // Past the files' own checks, what goes wrong is about the image.
  Insertion insertion;
  try {
    insertion = insertIntoImage(image, files, request.apriori, request.replace);
  } catch (const FormatError& e) {
    throw FormatError(request.input + ": " + e.what());
  }
  // The callback repeats the check on the bytes it is handed, and a failure is reported under the
  // output's name rather than the input's.
  writeFileAtomic(request.output, insertion.image, [&](ByteView written) {
    try {
      checkWrittenImage(written, files);
    } catch (const FormatError& e) {
      throw FormatError(request.output + ": the image written does not read back: " + e.what());
    }
  });

  std::vector<std::string> summary;
  for (std::size_t i = 0; i < files.size(); ++i) {
    // Placements, and with replace the removals, are matched to the files by index, so both lists
    // must keep the order of the request.
    const Placement& p = insertion.placements[i];
    summary.push_back(p.source + ": " + files[i].header.name.text() + " at " + hexNumber(p.offset) +
                      " of the PEI volume " + insertion.peiVolume + ", " + hexNumber(p.size) + " bytes, image at " +
                      hexNumber(p.imageOffset) + (request.apriori ? ", in the a-priori list" : "") +
                      (request.replace ? ", in place of the file of " + hexNumber(insertion.replaced[i].size) +
                                             " bytes at " + hexNumber(insertion.replaced[i].offset)
                                       : ""));
  }
  return summary;
}

}  // namespace velkor::fv
