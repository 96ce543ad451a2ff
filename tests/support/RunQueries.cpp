// Queries over a finished run.
#include "tests/support/RunQueries.h"

namespace velkor::test {

// Answers questions about a finished run from its result alone, changing nothing. The text queries
// go through sim::renderTrace, so prefixes must match the rendered form of a line, while the SMBus
// query filters the typed events and keeps their order.
std::vector<std::string> linesStartingWith(const sim::RunResult& result, const std::string& prefix) {
  std::vector<std::string> out;
  for (const std::string& line : sim::renderTrace(result.trace)) {
    if (line.starts_with(prefix)) out.push_back(line);
  }
  return out;
}

std::string traceText(const sim::RunResult& result) {
  std::string out;
  for (const std::string& line : sim::renderTrace(result.trace)) out += "  " + line + "\n";
  return out;
}

std::string lastMessage(const sim::RunResult& result) {
  return result.messages.empty() ? std::string() : result.messages.back();
}

EFI_STATUS notifyResult(const sim::RunResult& result) {
  // EFI_NOT_READY stands for a run in which no notification was delivered.
  return result.notifyStatuses.empty() ? EFI_NOT_READY : result.notifyStatuses.front();
}

std::vector<sim::SmbusTransaction> smbusTransactionsOf(const sim::RunResult& result, uint8_t reg) {
  std::vector<sim::SmbusTransaction> out;
  for (const sim::SmbusTransaction& t : sim::eventsOf<sim::SmbusTransaction>(result.trace)) {
    if (t.command == reg) out.push_back(t);
  }
  return out;
}

}  // namespace velkor::test
