// The insert command: read, place, rewrite, write.
#include "tools/velkor-fv/InsertCommand.h"

#include "tools/velkor-fv/CompressedPeiVolume.h"
#include "tools/velkor-fv/FileIo.h"
#include "tools/velkor-fv/FvError.h"
#include "tools/velkor-fv/PeimInsertion.h"

namespace velkor::fv {

// Puts PEIM files into the compressed PEI volume of a flash image. The files are read and checked
// first, then the volume is located, copied, extended and packed into a complete new image in
// memory. Writing comes last, so an earlier failure leaves the output path untouched.
std::vector<std::string> insertPeims(const InsertRequest& request) {
  Bytes image = readFile(request.input);
  std::vector<PeimFile> files;
  for (const std::string& path : request.files) files.push_back(checkPeimFile(path, readFile(path)));

  // Past the files' own checks, what goes wrong is about the image.
  CompressedPeiVolume where;
  std::vector<Placement> placements;
  Bytes out;
  try {
    where = findCompressedPeiVolume(image);
    auto start = where.decompressed.begin() + static_cast<std::ptrdiff_t>(where.peiOffset);
    // The edits go to a copy, so the located volume still holds its original contents when
    // rewriteImage gets both.
    Bytes pei(start, start + static_cast<std::ptrdiff_t>(where.pei.length));
    placements = appendPeims(pei, files);
    if (request.apriori) addToApriori(pei, files);
    out = rewriteImage(image, where, pei);
  } catch (const FvError& e) {
    throw FvError(request.input + ": " + e.what());
  }
  // Kept outside the try block because write errors already name the output path.
  writeFile(request.output, out);

  std::vector<std::string> summary;
  std::string volume = "PEI volume " + where.pei.label();
  for (std::size_t i = 0; i < files.size(); ++i) {
    // Placements are paired with files by index, so they must come in the same order.
    const Placement& p = placements[i];
    summary.push_back(p.source + ": " + files[i].header.name.text() + " at " + hex(p.offset) + " of the " + volume +
                      ", " + hex(p.size) + " bytes, image at " + hex(p.imageOffset) +
                      (request.apriori ? ", in the a-priori list" : ""));
  }
  return summary;
}

}  // namespace velkor::fv
