// Runs one board state under every pattern of failing SMBus transactions
// and every value of the registers that the run reads, without repeating a
// run the module cannot tell apart from another: a register's value is
// varied only where the run reads it successfully, and a fault only on a
// transaction the run makes. A run that makes no SMBus transaction is
// therefore run once.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

#include "sim/Run.h"
#include "sim/Scenario.h"

namespace velkor::test {

// The values tried for one register; the first is its value until the
// exploration varies it.
struct RegisterValues {
  uint8_t reg;
  std::vector<uint8_t> values;
};

using RunVisitor = std::function<void(const sim::Scenario&, const sim::RunResult&)>;

// Calls `visit` once for each distinct run and returns how many there were.
// A failing transaction n fails with a status of its own, so that a result
// tells which transaction it came from.
size_t exploreTransactions(const sim::Scenario& board, const std::vector<RegisterValues>& registers,
                           const RunVisitor& visit);

}  // namespace velkor::test
