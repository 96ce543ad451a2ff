// Writing the binary-module INF.
#include "tools/velkor-pack/BinaryInf.h"

#include <algorithm>
#include <sstream>

#include "formats/FormatError.h"
#include "formats/OutsideText.h"

namespace velkor::tools::pack {

namespace {

// A name goes into an INF line as written, so it must not break the line
// or its "|" fields.
void checkInfFileName(const std::string& name) {
  const bool breaksTheLine = std::any_of(name.begin(), name.end(), [](char c) { return c < 0x20 || c == 0x7F; });
  if (name.empty() || breaksTheLine || name.find_first_of("|# ") != std::string::npos) {
    throw formats::FormatError("'" + formats::terminalText(name) +
                               "' cannot be listed in an INF (empty, or holds '|', '#', blanks or control characters)");
  }
}

}  // namespace

std::string makeBinaryInf(const BinaryInfModule& module) {
  checkInfFileName(module.baseName);
  checkInfFileName(module.version);
  checkInfFileName(module.pe32File);
  checkInfFileName(module.depexFile);

  std::ostringstream inf;
  inf << "## @file\n"
      << "#  " << module.baseName << ": prebuilt PEIM for IA32, listed in a platform description as a binary\n"
      << "#  module. The dependency expression is satisfied from the start.\n"
      << "##\n\n"
      << "[Defines]\n"
      << "  INF_VERSION                    = 0x00010005\n"
      << "  BASE_NAME                      = " << module.baseName << "\n"
      << "  FILE_GUID                      = " << module.fileGuid.text() << "\n"
      << "  MODULE_TYPE                    = PEIM\n"
      << "  VERSION_STRING                 = " << module.version << "\n\n"
      << "[Binaries.IA32]\n"
      << "  PE32|" << module.pe32File << "|*\n"
      << "  PEI_DEPEX|" << module.depexFile << "|*\n";
  return inf.str();
}

}  // namespace velkor::tools::pack
