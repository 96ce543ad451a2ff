// The binary-module INF that lets a platform description list the prebuilt
// PEIM: its defines and the image and dependency files beside it.
#pragma once

#include <string>

#include "formats/Guid.h"

namespace velkor::pack {

struct BinaryInfModule {
  std::string baseName;
  formats::Guid fileGuid{};
  std::string version;
  std::string pe32File;  // file names relative to the INF
  std::string teFile;    // empty: no TE image listed
  std::string depexFile;
};

// A name that would break an INF line is a FormatError.
std::string makeBinaryInf(const BinaryInfModule& module);

}  // namespace velkor::pack
