// velkor-fv's commands on files: reading the image and the FFS files,
// refusing an output that would overwrite an input unless asked, the edit,
// the atomic write checked by reading it back, and the summary lines.
#pragma once

#include <string>
#include <vector>

#include "formats/Guid.h"
#include "formats/flash/FlashImage.h"

namespace velkor::tools::fv {

struct EditRequest {
  std::string input;
  std::string output;
  bool inPlace = false;             // OUT may be IN
  std::vector<std::string> files;   // insert, replace: the PEIM FFS files
  bool apriori = false;             // insert: list them in the a-priori file too
  std::vector<formats::Guid> names; // remove: the files' names
};

// The flash image at `path`, read and checked whole.
formats::FlashImage readImage(const std::string& path);

// Each command performs its edit and returns one summary line per file.
// Every refusal is an exception whose text is the line to print, and then
// nothing is written.
std::vector<std::string> insertCommand(const EditRequest& request);
std::vector<std::string> replaceCommand(const EditRequest& request);
std::vector<std::string> removeCommand(const EditRequest& request);

}  // namespace velkor::tools::fv
