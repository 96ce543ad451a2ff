// Writing the binary-module INF.
#include "tools/pack/BinaryInf.h"

#include <sstream>

#include "tools/pack/PackError.h"

namespace velkor::pack {

namespace {

// A file name goes into an INF line as written, so it must not break the
// line or its "|" fields.
void checkInfFileName(const std::string& name) {
  if (name.empty() || name.find_first_of("|#\r\n \t") != std::string::npos) {
    throw PackError("'" + name + "' cannot be listed in an INF (empty, or holds '|', '#' or blanks)");
  }
}

}  // namespace

std::string makeBinaryInf(const BinaryInfModule& module) {
  checkInfFileName(module.baseName);
  checkInfFileName(module.version);
  checkInfFileName(module.pe32File);
  checkInfFileName(module.depexFile);
  if (!module.teFile.empty()) checkInfFileName(module.teFile);

  std::ostringstream inf;
  inf << "## @file\n"
      << "#  " << module.baseName << ": prebuilt PEIM for IA32, listed in a platform description as a binary\n"
      << "#  module. The dependency expression is satisfied from the start.\n"
      << "##\n\n"
      << "[Defines]\n"
      << "  INF_VERSION                    = 0x00010005\n"
      << "  BASE_NAME                      = " << module.baseName << "\n"
      << "  FILE_GUID                      = " << guidText(module.fileGuid) << "\n"
      << "  MODULE_TYPE                    = PEIM\n"
      << "  VERSION_STRING                 = " << module.version << "\n\n"
      << "[Binaries.IA32]\n"
      << "  PE32|" << module.pe32File << "|*\n";
  if (!module.teFile.empty()) inf << "  TE|" << module.teFile << "|*\n";
  inf << "  PEI_DEPEX|" << module.depexFile << "|*\n";
  return inf.str();
}

}  // namespace velkor::pack
