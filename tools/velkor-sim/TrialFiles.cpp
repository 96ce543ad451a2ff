// Finding the trial's FFS files.
#include "tools/velkor-sim/TrialFiles.h"

#include <vector>

#include "realcore/FirmwareTrial.h"

namespace velkor::tools::sim {

namespace {

namespace fs = std::filesystem;

// Where each place keeps the two files, in the order they are tried.
std::vector<TrialFiles> places(const fs::path& programDir) {
  const fs::path share = programDir.parent_path() / "share" / "velkor";
  return {{programDir / realcore::kModuleFfsName, programDir / realcore::kBoardFfsName},
          {share / "image" / realcore::kModuleFfsName, share / "board" / realcore::kBoardFfsName}};
}

bool isFile(const fs::path& path) {
  std::error_code error;
  return fs::is_regular_file(path, error);
}

}  // namespace

fs::path programDirectory() {
  std::error_code error;
  const fs::path self = fs::read_symlink("/proc/self/exe", error);
  return error ? fs::path() : self.parent_path();
}

std::optional<TrialFiles> findTrialFiles(const fs::path& programDir) {
  for (const TrialFiles& place : places(programDir)) {
    if (isFile(place.moduleFfs) && isFile(place.boardFfs)) return place;
  }
  return std::nullopt;
}

std::string missingTrialFiles(const fs::path& programDir) {
  const std::vector<TrialFiles> tried = places(programDir);
  return std::string(realcore::kModuleFfsName) + " and " + realcore::kBoardFfsName + " are neither in " +
         programDir.string() + " nor in " + tried[1].moduleFfs.parent_path().string() + " and " +
         tried[1].boardFfs.parent_path().string() + " (install velkor, or run the velkor-sim of a build tree)";
}

}  // namespace velkor::tools::sim
