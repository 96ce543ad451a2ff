// Runs board states under every pattern of failing SMBus transactions and
// every value of the registers that each run reads, without repeating a
// run the module cannot tell apart from another: a register's value is
// varied only where the run reads it successfully, and a fault only on a
// transaction the run makes. A run that makes no SMBus transaction is
// therefore run once. A failing read of a register with values is tried
// twice: leaving the caller's byte alone, and leaving junk in it.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

#include "sim/native/Run.h"
#include "sim/model/Scenario.h"

namespace velkor::test {

// The values tried for one register, given the board's other registers;
// the first is the register's value until the exploration varies it. The
// junk is what a failed read of it leaves in the caller's byte, chosen so
// that a module that used it would change the outcome.
struct RegisterValues {
  uint8_t reg;
  std::function<std::vector<uint8_t>(const std::array<uint8_t, 256>& registers)> values;
  std::function<uint8_t(const std::array<uint8_t, 256>& registers)> junk;
};

// Runs one scenario; called from any of the threads at once.
using ScenarioRunner = std::function<sim::RunResult(const sim::Scenario&)>;

// Called once for each distinct run, from any of the threads.
using RunVisitor = std::function<void(const sim::Scenario&, const sim::RunResult&)>;

// Explores every board on `threads` threads with `run`, which also gives
// the transactions to branch at, and returns the number of runs. A failing
// transaction n fails with a status of its own, so that a result tells
// which transaction it came from.
size_t exploreEveryTransaction(const std::vector<sim::Scenario>& boards, const std::vector<RegisterValues>& registers,
                               const ScenarioRunner& run, const RunVisitor& visit, unsigned threads);

}  // namespace velkor::test
