// Questions the tests ask of a finished run, answered from what the module
// did to the board: its trace lines, HOBs, CMOS and registers.
#pragma once

#include <string>
#include <vector>

#include "sim/native/Run.h"

namespace velkor::test {

// The rendered trace lines that start with `prefix` ("smbus", "cmos", ...).
std::vector<std::string> linesStartingWith(const sim::RunResult& result, const std::string& prefix);

// The rendered trace, one line per entry, for printing next to a failure.
std::string traceText(const sim::RunResult& result);

// The last debug message, or "" when none was sent.
std::string lastMessage(const sim::RunResult& result);

// Result of the first delivered notification.
EFI_STATUS notifyResult(const sim::RunResult& result);

// The SMBus transactions, reads and writes, on one register of the
// controller, in order.
std::vector<sim::SmbusTransaction> smbusTransactionsOf(const sim::RunResult& result, uint8_t reg);

}  // namespace velkor::test
