// Where velkor-sim finds the module and the companion board PEIM that a
// --firmware trial puts into the flash image: beside the program, as the
// build tree has them, or in the share/ folder of the prefix it was
// installed to (bin/velkor-sim, share/velkor/image/VelkorPei.ffs,
// share/velkor/board/VelkorBoard.ffs). Nothing of the tree it was built in
// is remembered, so a copied or installed program finds its own files.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace velkor::tools::sim {

struct TrialFiles {
  std::filesystem::path moduleFfs;
  std::filesystem::path boardFfs;
};

// The folder of the running program, from /proc/self/exe; empty when it
// cannot be read.
std::filesystem::path programDirectory();

// The first place holding both files.
std::optional<TrialFiles> findTrialFiles(const std::filesystem::path& programDir);

// What is missing, in one line: the two names and the places looked in.
std::string missingTrialFiles(const std::filesystem::path& programDir);

}  // namespace velkor::tools::sim
