// The cases of the one FFS check, shared by the library's check, the
// inserter (velkor-fv insert) and the packer (velkor-pack fv), so that all
// three take and refuse the same files with the same words.
#pragma once

#include <string>
#include <vector>

#include "formats/Bytes.h"

namespace velkor::fv::test {

struct FfsCase {
  std::string name;
  formats::Bytes file;
  std::string mention;  // what the refusal says; empty for a file every user takes
  bool peimOnly = false;  // refused only where a PEIM is needed: the packer takes any file type
};

// A sound PEIM first, then one case per refusal.
const std::vector<FfsCase>& ffsCases();

}  // namespace velkor::fv::test
