// For the tests of reused boards and emulators, where a run on a reused
// one must give what a run on a fresh one gives: the check that two runs
// of one scenario left the board alike, and scenarios to try it on.
#pragma once

#include <string>
#include <vector>

#include "sim/native/Run.h"
#include "sim/model/Scenario.h"

namespace velkor::test {

// Expects the same trace, HOB list, CMOS and registers before and after,
// results, debug messages, violations and delivery facts.
void expectSameRun(const sim::RunResult& got, const sim::RunResult& fresh);

struct NamedScenario {
  std::string name;
  sim::Scenario scenario;
};

// Runs that leave different marks on the board: CMOS and registers
// written, HOBs made, notifications registered, faults consumed.
std::vector<NamedScenario> boardMarkingScenarios();

}  // namespace velkor::test
