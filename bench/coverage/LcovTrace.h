// The image's coverage as an lcov tracefile, for genhtml: per source file
// its functions, lines and branches, from the instructions that ran and the
// ways each conditional branch went. Counts are 1 for seen and 0 for not
// seen: the hits record no numbers of runs.
#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <string>

#include "bench/coverage/LineTable.h"
#include "emu/image/ModuleImage.h"

namespace velkor::coverage {

// What the emulated suites recorded: kWentOn/kWentAway by branch RVA, and
// the RVA of every instruction that ran.
struct Hits {
  std::map<uint32_t, uint8_t> ways;
  std::set<uint32_t> ran;
};

struct LcovTotals {
  unsigned lines = 0, linesHit = 0, branches = 0, branchesHit = 0;
};

// The tracefile text over `hits`.
std::string lcovTrace(const emu::ModuleImage& image, const LineTable& lines, const Hits& hits, LcovTotals& totals);

}  // namespace velkor::coverage
