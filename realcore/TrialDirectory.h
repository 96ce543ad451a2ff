// Where a trial makes its files: a scratch directory removed afterwards,
// or, for --keep, a fresh directory inside the one to keep them in, whose
// files are moved there once the run is through. A kept file is then always
// one the trial made itself, put in place by a rename, which replaces a
// file of an earlier boot rather than writing through it; and a refused run
// leaves the kept directory as it was.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace velkor::realcore {

// A fresh directory in the temporary folder (TMPDIR), named Prefix and six
// random characters; a FirmwareError when none can be made there.
std::filesystem::path makeScratchDirectory(const std::string& prefix);

// The flash image a trial makes, beside the boot's files.
inline constexpr const char* kFlashImageName = "flash.fd";

class TrialDirectory {
 public:
  // Keep empty: a scratch directory. Otherwise the directory to keep the
  // files in, made if missing; an entry there that bears the name of a file
  // the trial keeps and is not a regular file, or is one of Inputs, is
  // refused as a FirmwareError before anything is written.
  TrialDirectory(const std::filesystem::path& keep, const std::vector<std::filesystem::path>& inputs);
  ~TrialDirectory();
  TrialDirectory(const TrialDirectory&) = delete;
  TrialDirectory& operator=(const TrialDirectory&) = delete;

  // Where the files are made.
  const std::filesystem::path& path() const { return work_; }
  // Where they are kept; empty for a scratch directory.
  const std::filesystem::path& keptPath() const { return keep_; }

  // Moves the files into the kept directory; a FirmwareError when one
  // cannot be moved.
  void keep();

  // A message about a file made here, naming it where it was to be kept.
  std::string asKept(const std::string& message) const;

 private:
  std::filesystem::path keep_;
  std::filesystem::path work_;
  std::vector<std::filesystem::path> made_;  // directories made for keep_, deepest first
  bool kept_ = false;
};

}  // namespace velkor::realcore
