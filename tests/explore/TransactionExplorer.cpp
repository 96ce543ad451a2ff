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
#include <variant>

#include "platform/Smbus2.h"

namespace velkor::test {

namespace {

constexpr std::array<EFI_STATUS, 6> kFaultStatuses = {EFI_DEVICE_ERROR, EFI_TIMEOUT,           EFI_NOT_READY,
                                                      EFI_UNSUPPORTED,  EFI_INVALID_PARAMETER, EFI_BAD_BUFFER_SIZE};

// A run still to make: the board state it starts from, with the register
// values and the faults decided so far, and where its branching starts.
struct Branch {
  const sim::Scenario* board;
  std::array<uint8_t, 256> registers;
  std::vector<sim::SmbusFault> faults;
  std::bitset<256> varied;  // registers whose value is decided
  unsigned from = 0;        // the first transaction that may branch
  bool first = false;       // the first run of a board state
};

// The scenario of a branch, made in a buffer that each thread keeps, so
// that a run copies neither the board state's variables nor its name.
class ScenarioBuffer {
 public:
  const sim::Scenario& of(const Branch& branch) {
    if (board_ != branch.board) {
      scenario_ = *branch.board;
      board_ = branch.board;
    }
    scenario_.registers = branch.registers;
    scenario_.smbusFaults = branch.faults;
    return scenario_;
  }

 private:
  const sim::Scenario* board_ = nullptr;
  sim::Scenario scenario_;
};

class Exploration {
 public:
  Exploration(const std::vector<RegisterValues>& registers, const ScenarioRunner& runner, const RunVisitor& visit)
      : registers_(registers), runner_(runner), visit_(visit) {}

  size_t run(const std::vector<sim::Scenario>& boards, unsigned threads) {
    for (const sim::Scenario& board : boards) {
      Branch first{&board, board.registers, board.smbusFaults, {}, 0, true};
      for (const RegisterValues& r : registers_) first.registers[r.reg] = r.values(first.registers).front();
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
    ScenarioBuffer buffer;
    std::unique_lock<std::mutex> hold(lock_);
    for (;;) {
      changed_.wait(hold, [this] { return !queue_.empty() || unfinished_ == 0; });
      if (queue_.empty()) return;
      Branch branch = std::move(queue_.front());
      queue_.pop_front();
      hold.unlock();
      explore(branch, buffer);
      hold.lock();
      if (--unfinished_ == 0) changed_.notify_all();
    }
  }

  void follow(const Branch& parent, Branch child, ScenarioBuffer& buffer) {
    if (!parent.first) {
      explore(child, buffer);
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

  // A branch that follows `parent` from transaction `n` on.
  static Branch childOf(const Branch& parent, const std::bitset<256>& varied, unsigned n) {
    return {parent.board, parent.registers, parent.faults, varied, n + 1, false};
  }

  void explore(const Branch& branch, ScenarioBuffer& buffer) {
    const sim::Scenario& scenario = buffer.of(branch);
    const sim::RunResult result = runner_(scenario);
    ++runs_;
    visit_(scenario, result);
    std::bitset<256> varied = branch.varied;
    unsigned n = 0;
    for (const sim::TraceEvent& event : result.trace) {
      const auto* transaction = std::get_if<sim::SmbusTransaction>(&event);
      if (transaction == nullptr) continue;
      const sim::SmbusTransaction& t = *transaction;
      if (n++ < branch.from) continue;
      const unsigned at = n - 1;
      const sim::SmbusFault fault{sim::SmbusOp::Any, std::nullopt, at, kFaultStatuses[at % kFaultStatuses.size()]};
      Branch failing = childOf(branch, varied, at);
      failing.faults.push_back(fault);
      follow(branch, std::move(failing), buffer);

      const RegisterValues* values = valuesOf(t.command);
      if (values != nullptr && t.operation == EfiSmbusReadByte) {
        Branch junk = childOf(branch, varied, at);
        junk.faults.push_back(fault);
        junk.faults.back().junk = values->junk(branch.registers);
        follow(branch, std::move(junk), buffer);
      }

      if (t.operation != EfiSmbusReadByte || EFI_ERROR(t.status) || t.command > 0xFF || varied[t.command]) continue;
      varied.set(t.command);
      if (values == nullptr) continue;
      for (uint8_t value : values->values(branch.registers)) {
        if (value == branch.registers[t.command]) continue;
        Branch other = childOf(branch, varied, at);
        other.registers[t.command] = value;
        follow(branch, std::move(other), buffer);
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
