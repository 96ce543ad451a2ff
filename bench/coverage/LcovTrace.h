// The image's coverage as an lcov tracefile, for genhtml: per source file
// its functions, lines and branches, from the ways each conditional branch
// went. Counts are 1 for seen and 0 for not seen: the hits record no
// numbers of runs.
#pragma once

#include <cstdint>
#include <map>
#include <string>

#include "bench/coverage/LineTable.h"
#include "emu/image/ModuleImage.h"

namespace velkor::coverage {

struct LcovTotals {
  unsigned lines = 0, linesHit = 0, branches = 0, branchesHit = 0;
};

// The tracefile text over `hits` (kWentOn/kWentAway by branch RVA).
std::string lcovTrace(const emu::ModuleImage& image, const LineTable& lines, const std::map<uint32_t, uint8_t>& hits,
                      LcovTotals& totals);

}  // namespace velkor::coverage
