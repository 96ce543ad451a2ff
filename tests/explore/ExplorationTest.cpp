// The whole input and fault space of one delivery: every board state, under
// every pattern of failing SMBus transactions and every value of the level
// registers and of bit 4 of registers 0x11 and 0x13 that the run reads, each
// run judged against the promises. Board states are shared out among
// threads; the count of runs and the time taken are printed once at the end.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "tests/explore/BoardStates.h"
#include "tests/explore/TransactionExplorer.h"
#include "tests/support/PolicyPromises.h"
#include "tests/support/RunQueries.h"
#include "tests/support/ScenarioSummary.h"

namespace velkor::test {
namespace {

// All 16 low nibbles under each of a few upper-nibble patterns.
std::vector<uint8_t> levelRegisterValues() {
  std::vector<uint8_t> values;
  for (uint8_t upper : {0x0, 0x5, 0xA, 0xF}) {
    for (uint8_t low = 0; low < 16; ++low) values.push_back(static_cast<uint8_t>(upper << 4 | low));
  }
  return values;
}

// Bit 4 clear and set, the other bits a pattern that must survive.
const std::vector<RegisterValues> kRegisterValues = {
    {0x10, levelRegisterValues()},
    {0x00, levelRegisterValues()},
    {0x11, {0xA5, 0xB5}},
    {0x13, {0x4A, 0x5A}},
};

// Failing runs printed in full; the rest are counted.
constexpr size_t kFailuresShown = 10;

struct Findings {
  std::mutex lock;
  std::vector<std::string> shown;
  size_t failingRuns = 0;

  void add(const sim::Scenario& s, const sim::RunResult& r, const std::vector<std::string>& broken) {
    std::lock_guard<std::mutex> hold(lock);
    if (failingRuns++ >= kFailuresShown) return;
    std::string text = "Broken promises:\n";
    for (const std::string& line : broken) text += "  " + line + "\n";
    text += "Scenario:\n" + scenarioSummary(s) + "Trace:\n" + traceText(r);
    shown.push_back(std::move(text));
  }
};

TEST(Exploration, EveryBoardStateAndFaultPatternKeepsThePromises) {
  const std::vector<sim::Scenario> boards = everyBoardState();
  const unsigned threads = std::max(1u, std::thread::hardware_concurrency());
  std::atomic<size_t> next{0};
  std::atomic<size_t> runs{0};
  Findings findings;

  const auto start = std::chrono::steady_clock::now();
  auto work = [&] {
    size_t mine = 0;
    for (size_t i = next++; i < boards.size(); i = next++) {
      mine += exploreTransactions(boards[i], kRegisterValues, [&](const sim::Scenario& s, const sim::RunResult& r) {
        const std::vector<std::string> broken = brokenPromises(s, r);
        if (!broken.empty()) findings.add(s, r, broken);
      });
    }
    runs += mine;
  };
  std::vector<std::thread> pool;
  for (unsigned t = 0; t < threads; ++t) pool.emplace_back(work);
  for (std::thread& t : pool) t.join();
  const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;

  for (const std::string& failure : findings.shown) ADD_FAILURE() << failure;
  EXPECT_EQ(findings.failingRuns, 0u) << "runs that broke a promise, the first " << kFailuresShown << " shown above";
  std::printf("explored %zu runs from %zu board states in %.1f s on %u threads\n", runs.load(), boards.size(),
              took.count(), threads);
}

}  // namespace
}  // namespace velkor::test
