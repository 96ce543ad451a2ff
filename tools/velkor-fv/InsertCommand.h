// `velkor-fv insert`: PEIM files into the PEI volume of a flash image,
// written out as a new image of the same size.
#pragma once

#include <string>
#include <vector>

namespace velkor::fv {

struct InsertRequest {
  std::string input;
  std::string output;
  std::vector<std::string> files;
  bool apriori = false;  // also list the files in the a-priori file
};

// Performs the insertion and returns one summary line per placed file.
// Every refusal is a FormatError, and then nothing is written.
std::vector<std::string> insertPeims(const InsertRequest& request);

}  // namespace velkor::fv
