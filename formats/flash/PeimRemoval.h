// Taking PEIM files out of a PEI volume: each becomes free space when it is
// the volume's last file, with the pad files before it that only aligned
// it, and a pad file of its size otherwise, so that no other file moves;
// and its name leaves the volume's a-priori list. Removing what an insert
// appended gives the volume back byte for byte.
#pragma once

#include <vector>

#include "formats/Bytes.h"
#include "formats/Guid.h"

namespace velkor::formats {

struct Removal {
  Guid name;
  std::size_t offset = 0;  // of the file in the volume
  std::size_t size = 0;
  bool fromApriori = false;  // its name was in the a-priori list
};

// Removes the named files from the volume held in Volume, and their names
// from its a-priori list unless `keepApriori` (for files that come back
// under the same names). A name the volume does not hold, a file that is
// not a PEIM, or a name given twice is a FormatError and leaves Volume
// unchanged.
std::vector<Removal> removeFromVolume(Bytes& volume, const std::vector<Guid>& names, bool keepApriori = false);

}  // namespace velkor::formats
