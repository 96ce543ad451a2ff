// The board states the exploration starts from: every combination of the
// boot-mode answer, the MonotonicCounter and Setup variables, and the
// presence of the variable and SMBus PPIs, each on a board whose other
// registers and CMOS bytes hold a pattern, so that a stray write shows.
#pragma once

#include <string>
#include <vector>

#include "sim/model/Scenario.h"

namespace velkor::test {

// Every combination, each scenario named after its choices.
std::vector<sim::Scenario> everyBoardState();

}  // namespace velkor::test
