// Preparing flash images through velkor-fv's library.
#include "realcore/FlashImage.h"

#include "formats/FormatError.h"
#include "realcore/FirmwareError.h"
#include "tools/velkor-fv/InsertCommand.h"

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
