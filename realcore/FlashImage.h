// A flash image for a firmware run: a stock OVMF CODE image with the
// module and the board PEIM put into its PEI volume, either listed in the
// a-priori file (dispatched before memory) or appended (after memory).
#pragma once

#include <string>
#include <vector>

namespace velkor::realcore {

enum class Placement { BeforeMemory, AfterMemory };

// "before memory" or "after memory", as the board PEIM reports where it ran.
std::string phaseOf(Placement placement);

// Refuses, before anything is built or booted, a CODE image whose reset
// path cannot start (fv::requireBootableImage), as a FirmwareError naming
// the file; what velkor-fv refuses of it as a flash image is one with its
// message.
void checkBootable(const std::string& code);

// Writes Output from Code with the FFS files inserted in order. What
// velkor-fv refuses is a FirmwareError with its message.
void prepareFlashImage(const std::string& code, const std::vector<std::string>& ffsFiles, Placement placement,
                       const std::string& output);

}  // namespace velkor::realcore
