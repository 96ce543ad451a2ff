// Edits of a flash image's PEI volume: PEIM files put in, put in place of
// the files of their names, or taken out. Each is a function from the
// image's value and the files to the new image's value, of the same size,
// the PEI volume's stream compressed again and its section, file and
// volume rewritten around it; the new image is read whole, as any image
// is, before it is handed back. Every refusal is a FormatError, and the
// image given is never changed.
#pragma once

#include <string>
#include <vector>

#include "formats/FfsCheck.h"
#include "formats/Guid.h"
#include "formats/flash/FlashImage.h"
#include "formats/flash/PeimInsertion.h"
#include "formats/flash/PeimRemoval.h"

namespace velkor::formats {

struct PeiVolumeEdit {
  FlashImage image;                   // the new image
  std::vector<Placement> placements;  // insert and replace: one per file, in order
  std::vector<Removal> removals;      // replace: the files they took the place of; remove: those removed
};

// The files appended to the PEI volume, and listed in its a-priori file
// when `apriori`.
PeiVolumeEdit insertPeims(const FlashImage& image, const std::vector<PeimFile>& files, bool apriori);

// Each file in place of the file of its name, which must be there, its
// a-priori entry kept.
PeiVolumeEdit replacePeims(const FlashImage& image, const std::vector<PeimFile>& files);

// The named files out of the PEI volume and out of its a-priori list.
PeiVolumeEdit removePeims(const FlashImage& image, const std::vector<Guid>& names);

}  // namespace velkor::formats
