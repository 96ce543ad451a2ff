// The binary-module INF that lets a platform description list the prebuilt
// PEIM: its defines and the image and dependency files beside it. It lists
// the PE32 image alone: a build whose rule makes a TE section converts
// every PE32 and TE file the INF lists, and would make one section of each.
#pragma once

#include <string>

#include "formats/Guid.h"

namespace velkor::tools::pack {

struct BinaryInfModule {
  std::string baseName;
  formats::Guid fileGuid{};
  std::string version;
  std::string pe32File;  // file names relative to the INF
  std::string depexFile;
};

// A name that would break an INF line is a FormatError.
std::string makeBinaryInf(const BinaryInfModule& module);

}  // namespace velkor::tools::pack
