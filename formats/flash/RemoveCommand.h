// `velkor-fv remove`: PEIM files out of the PEI volume of a flash image,
// and out of its a-priori list, written out as a new image of the same size.
#pragma once

#include <string>
#include <vector>

#include "formats/Guid.h"

namespace velkor::fv {

struct RemoveRequest {
  std::string input;
  std::string output;
  std::vector<formats::Guid> names;
};

// Performs the removal and returns one summary line per removed file. The
// image is checked whole, as `info` checks it, before and after, and read
// back once written. Every refusal is a FormatError, and then nothing is
// written.
std::vector<std::string> removeFromImage(const RemoveRequest& request);

}  // namespace velkor::fv
