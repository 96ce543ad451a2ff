// Preparing flash images with the formats library's flash editing.
#include "realcore/FlashImage.h"

#include "formats/FileIo.h"
#include "formats/FormatError.h"
#include "formats/Limits.h"
#include "formats/flash/BootableImage.h"
#include "formats/flash/InfoReport.h"
#include "formats/flash/InsertCommand.h"
#include "realcore/FirmwareError.h"

namespace velkor::realcore {

namespace {

// Turns the formats library's error into a FirmwareError, so callers have one type to catch.
[[noreturn]] void refuseAsFlashEditor(const formats::FormatError& e) {
  throw FirmwareError(std::string("velkor-fv: ") + e.what());
}

}  // namespace

// problemsOf compares this text with the board's reported phase for equality, so the wording must
// match the board's exactly.
std::string phaseOf(Placement placement) {
  return placement == Placement::BeforeMemory ? "before memory" : "after memory";
}

void checkBootable(const std::string& code) {
  formats::Bytes image;
  try {
    image = formats::readFileBounded(code, formats::kMaxFlashImageBytes);
    fv::requireFlashImage(image, code);
  } catch (const formats::FormatError& e) {
    refuseAsFlashEditor(e);
  }
  // A separate try block gives this failure another message: it names the file and says it cannot
  // boot, where the one above carries the velkor-fv prefix.
  try {
    fv::requireBootableImage(image);
  } catch (const formats::FormatError& e) {
    throw FirmwareError(code + ": cannot boot: " + e.what());
  }
}

void prepareFlashImage(const std::string& code, const std::vector<std::string>& ffsFiles, Placement placement,
                       const std::string& output) {
  try {
    // The fields are filled by position; the last one is true to have the PEIMs dispatched before
    // memory.
    fv::insertPeims({code, output, ffsFiles, placement == Placement::BeforeMemory});
  } catch (const formats::FormatError& e) {
    refuseAsFlashEditor(e);
  }
}

}  // namespace velkor::realcore
