// The exploration, depth first over the transactions of each run: at every
// transaction from the branch point on, the transaction may fail instead
// (a read of a register with values also failing with junk left behind),
// and a successful read of a register not yet varied may return each of
// its other values. Earlier transactions keep the decisions that led
// there, so every combination of decisions is run exactly once. The
// branches of each board's first run go to a shared queue, so that a board
// with many runs is spread over the threads.
#include "tests/explore/TransactionExplorer.h"

#include <atomic>
#include <bitset>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

#include "platform/Smbus2.h"

namespace velkor::test {

namespace {

constexpr std::array<EFI_STATUS, 6> kFaultStatuses = {EFI_DEVICE_ERROR, EFI_TIMEOUT,           EFI_NOT_READY,
                                                      EFI_UNSUPPORTED,  EFI_INVALID_PARAMETER, EFI_BAD_BUFFER_SIZE};

// A run still to make, and where its branching starts.
struct Branch {
  sim::Scenario scenario;
  std::bitset<256> varied;  // registers whose value is decided
  unsigned from = 0;        // the first transaction that may branch
  bool board = false;       // the first run of a board state
};

class Exploration {
 public:
  Exploration(const std::vector<RegisterValues>& registers, const ScenarioRunner& runner, const RunVisitor& visit)
      : registers_(registers), runner_(runner), visit_(visit) {}

  size_t run(const std::vector<sim::Scenario>& boards, unsigned threads) {
    for (const sim::Scenario& board : boards) {
      Branch first{board, {}, 0, true};
      for (const RegisterValues& r : registers_) first.scenario.registers[r.reg] = r.values(first.scenario.registers).front();
      queue_.push_back(std::move(first));
    }
    unfinished_ = queue_.size();
    std::vector<std::thread> pool;
    for (unsigned t = 0; t < threads; ++t) pool.emplace_back([this] { work(); });
    for (std::thread& t : pool) t.join();
    return runs_;
  }

 private:
  void work() {
    std::unique_lock<std::mutex> hold(lock_);
    for (;;) {
      changed_.wait(hold, [this] { return !queue_.empty() || unfinished_ == 0; });
      if (queue_.empty()) return;
      Branch branch = std::move(queue_.front());
      queue_.pop_front();
      hold.unlock();
      explore(branch);
      hold.lock();
      if (--unfinished_ == 0) changed_.notify_all();
    }
  }

  void follow(const Branch& parent, Branch child) {
    if (!parent.board) {
      explore(child);
      return;
    }
    std::lock_guard<std::mutex> hold(lock_);
    queue_.push_back(std::move(child));
    ++unfinished_;
    changed_.notify_one();
  }

  const RegisterValues* valuesOf(uint64_t reg) const {
    for (const RegisterValues& r : registers_) {
      if (r.reg == reg) return &r;
    }
    return nullptr;
  }

  void explore(const Branch& branch) {
    const sim::RunResult result = runner_(branch.scenario);
    ++runs_;
    visit_(branch.scenario, result);
    const std::vector<sim::SmbusTransaction> transactions = sim::eventsOf<sim::SmbusTransaction>(result.trace);
    std::bitset<256> varied = branch.varied;
    for (unsigned n = branch.from; n < transactions.size(); ++n) {
      const sim::SmbusTransaction& t = transactions[n];
      const sim::SmbusFault fault{sim::SmbusOp::Any, std::nullopt, n, kFaultStatuses[n % kFaultStatuses.size()]};
      Branch failing{branch.scenario, varied, n + 1, false};
      failing.scenario.smbusFaults.push_back(fault);
      follow(branch, std::move(failing));

      const RegisterValues* values = valuesOf(t.command);
      if (values != nullptr && t.operation == EfiSmbusReadByte) {
        Branch junk{branch.scenario, varied, n + 1, false};
        junk.scenario.smbusFaults.push_back(fault);
        junk.scenario.smbusFaults.back().junk = values->junk(branch.scenario.registers);
        follow(branch, std::move(junk));
      }

      if (t.operation != EfiSmbusReadByte || EFI_ERROR(t.status) || t.command > 0xFF || varied[t.command]) continue;
      varied.set(t.command);
      if (values == nullptr) continue;
      for (uint8_t value : values->values(branch.scenario.registers)) {
        if (value == branch.scenario.registers[t.command]) continue;
        Branch other{branch.scenario, varied, n + 1, false};
        other.scenario.registers[t.command] = value;
        follow(branch, std::move(other));
      }
    }
  }

  const std::vector<RegisterValues>& registers_;
  const ScenarioRunner& runner_;
  const RunVisitor& visit_;
  std::mutex lock_;
  std::condition_variable changed_;
  std::deque<Branch> queue_;
  size_t unfinished_ = 0;
  std::atomic<size_t> runs_{0};
};

}  // namespace

size_t exploreEveryTransaction(const std::vector<sim::Scenario>& boards, const std::vector<RegisterValues>& registers,
                               const ScenarioRunner& run, const RunVisitor& visit, unsigned threads) {
  return Exploration(registers, run, visit).run(boards, threads);
}

}  // namespace velkor::test
