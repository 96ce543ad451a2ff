// The exploration of one board state, depth first over the transactions of
// each run: at every transaction from the branch point on, the transaction
// may fail instead, and a successful read of a register not yet varied may
// return each of its other values. Earlier transactions keep the decisions
// that led there, so every combination of decisions is run exactly once.
#include "tests/explore/TransactionExplorer.h"

#include <array>
#include <bitset>

#include "platform/Smbus2.h"

namespace velkor::test {

namespace {

constexpr std::array<EFI_STATUS, 6> kFaultStatuses = {EFI_DEVICE_ERROR, EFI_TIMEOUT,          EFI_NOT_READY,
                                                      EFI_UNSUPPORTED,  EFI_INVALID_PARAMETER, EFI_BAD_BUFFER_SIZE};

class Explorer {
 public:
  Explorer(const sim::Scenario& board, const std::vector<RegisterValues>& registers, const RunVisitor& visit)
      : board_(board), registers_(registers), visit_(visit) {}

  size_t run() {
    sim::Scenario start = board_;
    for (const RegisterValues& r : registers_) start.registers[r.reg] = r.values.front();
    explore(start, {}, 0);
    return runs_;
  }

 private:
  const RegisterValues* valuesOf(uint64_t reg) const {
    for (const RegisterValues& r : registers_) {
      if (r.reg == reg) return &r;
    }
    return nullptr;
  }

  // Runs `scenario`, then branches at each of its transactions from `from`.
  // `varied` holds the registers whose value is already decided.
  void explore(const sim::Scenario& scenario, std::bitset<256> varied, unsigned from) {
    const sim::RunResult result = sim::runNative(scenario);
    ++runs_;
    visit_(scenario, result);
    const std::vector<sim::SmbusTransaction> transactions = sim::eventsOf<sim::SmbusTransaction>(result.trace);
    for (unsigned n = from; n < transactions.size(); ++n) {
      sim::Scenario failing = scenario;
      failing.smbusFaults.push_back({sim::SmbusOp::Any, std::nullopt, n, kFaultStatuses[n % kFaultStatuses.size()]});
      explore(failing, varied, n + 1);

      const sim::SmbusTransaction& t = transactions[n];
      if (t.operation != EfiSmbusReadByte || EFI_ERROR(t.status) || t.command > 0xFF || varied[t.command]) continue;
      varied.set(t.command);
      const RegisterValues* values = valuesOf(t.command);
      if (values == nullptr) continue;
      for (uint8_t value : values->values) {
        if (value == scenario.registers[t.command]) continue;
        sim::Scenario other = scenario;
        other.registers[t.command] = value;
        explore(other, varied, n + 1);
      }
    }
  }

  const sim::Scenario& board_;
  const std::vector<RegisterValues>& registers_;
  const RunVisitor& visit_;
  size_t runs_ = 0;
};

}  // namespace

size_t exploreTransactions(const sim::Scenario& board, const std::vector<RegisterValues>& registers,
                           const RunVisitor& visit) {
  return Explorer(board, registers, visit).run();
}

}  // namespace velkor::test
