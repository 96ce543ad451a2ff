// Preparing flash images with the formats library's flash-image value.
#include "realcore/FlashImage.h"

#include "formats/FfsCheck.h"
#include "formats/FileIo.h"
#include "formats/FormatError.h"
#include "formats/Limits.h"
#include "formats/flash/BootableImage.h"
#include "formats/flash/PeiVolumeEdit.h"
#include "realcore/FirmwareError.h"

namespace velkor::realcore {

// problemsOf compares this text with the phase the board PEIM reports, so a changed spelling here
// would make runs in the right place count as problems.
std::string phaseOf(Placement placement) {
  return placement == Placement::BeforeMemory ? "before memory" : "after memory";
}

formats::FlashImage readCodeImage(const std::string& code) {
  formats::FlashImage image;
  try {
    image = formats::readFlashImage(formats::readFileBounded(code, formats::kMaxFlashImageBytes), code);
  } catch (const formats::FormatError& e) {
    throw FirmwareError(std::string("cannot use the CODE image: ") + e.what());
  }
  // A second try keeps an image that cannot be read apart from one that reads well but cannot
  // start. The path is added here because requireBootableImage is not given it.
  try {
    formats::requireBootableImage(image);
  } catch (const formats::FormatError& e) {
    throw FirmwareError(code + ": cannot boot: " + e.what());
  }
  return image;
}

void writeTrialImage(const formats::FlashImage& code, const std::string& codePath,
                     const std::vector<std::string>& ffsFiles, Placement placement, const std::string& output) {
  std::vector<formats::PeimFile> files;
  try {
    // The files are read and checked in the order given before the edit, and nothing is written
    // until the edit succeeds, so a refused file leaves the output untouched.
    for (const std::string& path : ffsFiles) {
      files.push_back(formats::checkPeimFile(path, formats::readFileBounded(path, formats::kMaxFlashImageBytes)));
    }
  } catch (const formats::FormatError& e) {
    throw FirmwareError(std::string("cannot use the module's file: ") + e.what());
  }
  formats::PeiVolumeEdit edit;
  const std::string cannot = codePath + ": cannot put the module and the board PEIM into its PEI volume: ";
  try {
    edit = formats::insertPeims(code, files, placement == Placement::BeforeMemory);
  } catch (const formats::NameTakenError& e) {
    // Handlers are tried in order, so a taken name is caught ahead of the general FormatError.
    // putPeims relies on this distinct type to add its hint about --module-in-image.
    throw NameTakenInImage(cannot + e.what());
  } catch (const formats::FormatError& e) {
    throw FirmwareError(cannot + e.what());
  }
  try {
    formats::writeFileAtomic(output, edit.image.bytes);
  } catch (const formats::FormatError& e) {
    throw FirmwareError(std::string("cannot write the trial's flash image: ") + e.what());
  }
}

}  // namespace velkor::realcore
