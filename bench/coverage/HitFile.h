// The hit files the emulated suites write: "0x2d2 both", "0x2d2 taken",
// "0x2d2 not-taken" and "0x2d2 ran" lines, one RVA of the image each. A
// hit file is the suites' output but still a file from outside: a line
// that is not of that form, an address outside the image or a file that is
// not a regular one is refused, naming the file and the line, since a hit
// taken on trust could make the branch check pass.
#pragma once

#include <cstdint>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "bench/coverage/LcovTrace.h"

namespace velkor::coverage {

struct HitFileError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// The hits of all the files together, for an image of imageSize bytes.
Hits readHits(const std::vector<std::filesystem::path>& paths, std::uint32_t imageSize);

// The *.hits files in Dir, by name; every name kept whole, whatever it holds.
std::vector<std::filesystem::path> hitFilesIn(const std::filesystem::path& dir);

}  // namespace velkor::coverage
