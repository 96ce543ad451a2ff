// A scratch directory holding one small valid file of each kind the tools
// read, for a test to start its hostile files from, and the tools' paths.
#pragma once

#include <filesystem>
#include <string>

#include "tests/hostile/HostileFiles.h"
#include "tests/support/ProgramRun.h"

namespace velkor::hostile {

inline const std::string kPack = VELKOR_PACK;
inline const std::string kFv = VELKOR_FV;
inline const std::string kSize = VELKOR_SIZE;
inline const std::string kSim = VELKOR_SIM;
inline const std::string kOvmfCode = VELKOR_OVMF_CODE;
inline const std::string kOvmfVars = VELKOR_OVMF_VARS;
inline const std::string kCoverage = VELKOR_COVERAGE;
inline const std::string kImageEfi = VELKOR_IMAGE_EFI;
inline const std::string kFunctionHomes = VELKOR_FUNCTION_HOMES;
inline const std::string kLineTable = VELKOR_LINE_TABLE;
inline const std::string kShippedImage = VELKOR_IMAGE_DIR "/VelkorPei.efi";  // converts to TE
inline const std::string kFileGuid = "e17a1e13-1bcb-44ad-aaf4-c2fd02fe8ae6";

class Workbench {
  // First, as the files below are written into it as they are made.
  test::ScratchDirectory scratch_;

 public:
  Workbench();

  const std::filesystem::path& folder() const { return scratch_.path(); }
  // Writes a file of that name; returns its path.
  std::filesystem::path file(const std::string& name, const Bytes& bytes) const;
  std::filesystem::path out() const { return folder() / "out.bin"; }

  std::filesystem::path flash;  // smallFlash()
  std::filesystem::path peim;   // a PEIM FFS file for the flash
  std::filesystem::path pe;     // the tiny PE32 image
  std::filesystem::path te;     // a TE image
  std::filesystem::path depex;  // TRUE END
};

}  // namespace velkor::hostile
