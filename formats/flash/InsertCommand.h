// `velkor-fv insert` and `replace`: PEIM files into the PEI volume of a
// flash image, new or in place of the files of the same names, written out
// as a new image of the same size.
#pragma once

#include <string>
#include <vector>

#include "formats/Bytes.h"
#include "formats/flash/PeimInsertion.h"
#include "formats/flash/PeimRemoval.h"

namespace velkor::fv {

struct InsertRequest {
  std::string input;
  std::string output;
  std::vector<std::string> files;
  bool apriori = false;  // also list the files in the a-priori file
  bool replace = false;  // each file takes the place of the one of its name, which must be there
};

struct Insertion {
  Bytes image;                        // the whole image, the files in it
  std::string peiVolume;              // the PEI volume's label
  std::vector<Placement> placements;  // one per file, in order
  std::vector<Removal> replaced;      // with `replace`: the files they took the place of
};

// The image with the checked files appended to its PEI volume (and listed
// in its a-priori file when `apriori`; with `replace`, after the files of
// their names are removed, their a-priori entries kept). The image is
// checked whole, as `info` checks it, before and after. Every refusal is a
// FormatError.
Insertion insertIntoImage(ByteView image, const std::vector<PeimFile>& files, bool apriori, bool replace = false);

// Performs the insertion and returns one summary line per placed file.
// Every refusal is a FormatError, and then nothing is written.
std::vector<std::string> insertPeims(const InsertRequest& request);

}  // namespace velkor::fv
