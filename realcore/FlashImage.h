// A flash image for a firmware run: a stock OVMF CODE image with the
// module and the board PEIM put into its PEI volume, either listed in the
// a-priori file (dispatched before memory) or appended (after memory). The
// CODE image is read and decompressed once; the trial image is made from
// that value through the formats library's edit.
#pragma once

#include <string>
#include <vector>

#include "formats/Bytes.h"
#include "formats/flash/FlashImage.h"

namespace velkor::realcore {

enum class Placement { BeforeMemory, AfterMemory };

// "before memory" or "after memory", as the board PEIM reports where it ran.
std::string phaseOf(Placement placement);

// The CODE image, read and checked whole, refused before anything is built
// or booted when it is no flash image or its reset path cannot start, as a
// FirmwareError naming the file.
formats::FlashImage readCodeImage(const std::string& code);

// Writes Output: the CODE image with the FFS files inserted in order. A
// file or an edit refused is a FirmwareError naming what was refused; a
// name the image holds already, a NameTakenInImage.
void writeTrialImage(const formats::FlashImage& code, const std::string& codePath,
                     const std::vector<std::string>& ffsFiles, Placement placement, const std::string& output);

}  // namespace velkor::realcore
