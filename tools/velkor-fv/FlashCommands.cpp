// Reading, editing, writing and summing up.
#include "tools/velkor-fv/FlashCommands.h"

#include <filesystem>

#include "formats/FfsCheck.h"
#include "formats/FileIo.h"
#include "formats/HexText.h"
#include "formats/Limits.h"
#include "formats/flash/PeiVolumeEdit.h"

namespace velkor::tools::fv {

namespace {

using namespace formats;

// OUT may name IN only when --in-place says so, and never an FFS file read.
void requireOutput(const EditRequest& request) {
  std::error_code error;
  if (!request.inPlace && std::filesystem::equivalent(request.output, request.input, error)) {
    throw FormatError(request.output + " is the input image; give --in-place to rewrite it");
  }
  requireDistinctOutput(request.output, {request.files.begin(), request.files.end()});
}

std::vector<PeimFile> readPeims(const std::vector<std::string>& paths) {
  std::vector<PeimFile> files;
  for (const std::string& path : paths) {
    files.push_back(checkPeimFile(path, readFileBounded(path, kMaxFlashImageBytes)));
  }
  return files;
}

// Writes the edited image, read back byte for byte: the edit has read the
// new image whole already.
void writeImage(const std::string& output, const FlashImage& image) {
  writeFileAtomic(output, image.bytes, [&](ByteView written) {
    if (!std::equal(written.begin(), written.end(), image.bytes.begin(), image.bytes.end())) {
      throw FormatError(output + ": the image written does not read back as it was written");
    }
  });
}

template <typename Edit>
PeiVolumeEdit edited(const EditRequest& request, const FlashImage& image, Edit edit) {
  try {
    return edit(image);
  } catch (const FormatError& e) {
    throw FormatError(request.input + ": " + e.what());
  }
}

std::string placedLine(const PeimFile& file, const Placement& p, const std::string& peiVolume) {
  return p.source + ": " + file.header.name.text() + " at " + hexNumber(p.offset) + " of the PEI volume " +
         peiVolume + ", " + hexNumber(p.size) + " bytes, image at " + hexNumber(p.imageOffset);
}

}  // namespace

FlashImage readImage(const std::string& path) {
  return readFlashImage(readFileBounded(path, kMaxFlashImageBytes), path);
}

std::vector<std::string> insertCommand(const EditRequest& request) {
  requireOutput(request);
  const FlashImage image = readImage(request.input);
  const std::vector<PeimFile> files = readPeims(request.files);
  const PeiVolumeEdit edit =
      edited(request, image, [&](const FlashImage& i) { return insertPeims(i, files, request.apriori); });
  writeImage(request.output, edit.image);
  const std::string pei = image.peiVolume().volume.label();
  std::vector<std::string> summary;
  for (std::size_t i = 0; i < files.size(); ++i) {
    summary.push_back(placedLine(files[i], edit.placements[i], pei) +
                      (request.apriori ? ", in the a-priori list" : ""));
  }
  return summary;
}

std::vector<std::string> replaceCommand(const EditRequest& request) {
  requireOutput(request);
  const FlashImage image = readImage(request.input);
  const std::vector<PeimFile> files = readPeims(request.files);
  const PeiVolumeEdit edit = edited(request, image, [&](const FlashImage& i) { return replacePeims(i, files); });
  writeImage(request.output, edit.image);
  const std::string pei = image.peiVolume().volume.label();
  std::vector<std::string> summary;
  for (std::size_t i = 0; i < files.size(); ++i) {
    const Removal& old = edit.removals[i];
    summary.push_back(placedLine(files[i], edit.placements[i], pei) + ", in place of the file of " +
                      hexNumber(old.size) + " bytes at " + hexNumber(old.offset));
  }
  return summary;
}

std::vector<std::string> removeCommand(const EditRequest& request) {
  requireOutput(request);
  const FlashImage image = readImage(request.input);
  const PeiVolumeEdit edit =
      edited(request, image, [&](const FlashImage& i) { return removePeims(i, request.names); });
  writeImage(request.output, edit.image);
  const std::string pei = image.peiVolume().volume.label();
  std::vector<std::string> summary;
  for (const Removal& r : edit.removals) {
    summary.push_back(r.name.text() + ": removed from " + hexNumber(r.offset) + " of the PEI volume " + pei + ", " +
                      hexNumber(r.size) + " bytes" + (r.fromApriori ? ", and from the a-priori list" : ""));
  }
  return summary;
}

}  // namespace velkor::tools::fv
