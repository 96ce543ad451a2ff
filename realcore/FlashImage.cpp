// Preparing flash images with the formats library's flash editing.
#include "realcore/FlashImage.h"

#include "formats/FormatError.h"
#include "formats/flash/InsertCommand.h"
#include "realcore/FirmwareError.h"

namespace velkor::realcore {

std::string phaseOf(Placement placement) {
  return placement == Placement::BeforeMemory ? "before memory" : "after memory";
}

void prepareFlashImage(const std::string& code, const std::vector<std::string>& ffsFiles, Placement placement,
                       const std::string& output) {
  try {
    fv::insertPeims({code, output, ffsFiles, placement == Placement::BeforeMemory});
  } catch (const formats::FormatError& e) {
    throw FirmwareError(std::string("velkor-fv: ") + e.what());
  }
}

}  // namespace velkor::realcore
