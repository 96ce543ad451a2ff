// Putting PEIM files into a PEI volume: each appended at the first free
// 8-byte boundary (after a pad file where its data alignment asks for one),
// with a raw pad section before its image so that the image runs in place,
// and optionally listed in the volume's a-priori file.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "formats/Bytes.h"
#include "formats/FfsCheck.h"
#include "formats/FfsFile.h"

namespace velkor::formats {

// Images run in place are aligned at least this much from the volume's start.
inline constexpr std::size_t kMinimumImageAlignment = 32;

struct Placement {
  std::string source;
  std::size_t offset = 0;       // of the file in the volume
  std::size_t size = 0;         // as placed, pad section included
  std::size_t imageOffset = 0;  // of the image's base in the volume
};

// Appends the files to the volume held in Volume, in order. A file whose
// name the volume already holds, or files that do not fit, are a FormatError
// and leave Volume unchanged.
std::vector<Placement> appendToVolume(Bytes& volume, const std::vector<PeimFile>& files);

// Adds the files' names, in order, to the end of the volume's a-priori list:
// in place when the pad file after it can give up the room, otherwise by
// turning the old a-priori file into a pad file and appending the new one
// at the data alignment it declares. A volume without an a-priori file is
// a FormatError.
void addToApriori(Bytes& volume, const std::vector<PeimFile>& files);

}  // namespace velkor::formats
