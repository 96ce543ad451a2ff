// The whole input and fault space of one delivery: every board state, under
// every pattern of failing SMBus transactions (each failing read once with
// the caller's byte left alone and once with junk left in it) and every
// value that the run reads from registers 0x10 and 0x00 (all 16 x 16 low
// nibbles, under four pairs of upper nibbles) and bit 4 of registers 0x11
// and 0x13, each run judged against the promises. Built a second time with
// the firmware image run beside the native module, where every run must
// also agree. The count of runs and the time taken are printed once at the
// end.
#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "tests/explore/BoardStates.h"
#include "tests/explore/ExplorationRun.h"
#include "tests/explore/TransactionExplorer.h"
#include "tests/support/PolicyPromises.h"
#include "tests/support/RunQueries.h"
#include "tests/support/ScenarioSummary.h"
#include "tests/support/UsableCpus.h"

namespace velkor::test {
namespace {

// The upper nibbles of registers 0x10 and 0x00 come in pairs: 0x10 takes
// each of these patterns, and 0x00 the partner of the one 0x10 holds.
constexpr std::array<std::pair<uint8_t, uint8_t>, 4> kUpperNibbles = {{{0x0, 0x0}, {0x5, 0xA}, {0xA, 0x5}, {0xF, 0xF}}};

std::vector<uint8_t> withEveryLowNibble(uint8_t upper) {
  std::vector<uint8_t> values;
  for (uint8_t low = 0; low < 16; ++low) values.push_back(static_cast<uint8_t>(upper << 4 | low));
  return values;
}

std::vector<uint8_t> levelHighValues(const std::array<uint8_t, 256>&) {
  std::vector<uint8_t> values;
  for (const auto& [upper, partner] : kUpperNibbles) {
    const std::vector<uint8_t> some = withEveryLowNibble(upper);
    values.insert(values.end(), some.begin(), some.end());
  }
  return values;
}

std::vector<uint8_t> levelLowValues(const std::array<uint8_t, 256>& registers) {
  for (const auto& [upper, partner] : kUpperNibbles) {
    if (registers[0x10] >> 4 == upper) return withEveryLowNibble(partner);
  }
  return withEveryLowNibble(0x0);
}

// The low nibble that completes a valid level with `other`, the low nibble
// of the other level register: 0x?f with 0x7, 0xb, 0xd or 0xe, and 0x7
// with 0xf. No nibble completes one with any other; 0xf is left then.
uint8_t completingNibble(uint8_t other) {
  const uint8_t nibble = other & 0x0F;
  return nibble == 0x0F ? 0x07 : 0x0F;
}

// Junk in a failed level read would complete a valid level with the other
// register: the high nibble's read comes first, and the low nibble's values
// are still varied after it. Junk in a failed 0x11 or 0x13 read differs
// from the register in every bit but bit 4, which is set, so that a write
// of it, or a decision taken on it, shows.
uint8_t levelHighJunk(const std::array<uint8_t, 256>& registers) { return completingNibble(registers[0x00]); }
uint8_t levelLowJunk(const std::array<uint8_t, 256>& registers) { return completingNibble(registers[0x10]); }
template <uint8_t Reg>
uint8_t flippedJunk(const std::array<uint8_t, 256>& registers) {
  return static_cast<uint8_t>(~registers[Reg] | 0x10);
}

// Bit 4 clear and set, the other bits a pattern that must survive. Listed
// in the order their values are first set: 0x00 depends on 0x10.
const std::vector<RegisterValues> kRegisterValues = {
    {0x10, levelHighValues, levelHighJunk},
    {0x00, levelLowValues, levelLowJunk},
    {0x11, [](const std::array<uint8_t, 256>&) { return std::vector<uint8_t>{0xA5, 0xB5}; }, flippedJunk<0x11>},
    {0x13, [](const std::array<uint8_t, 256>&) { return std::vector<uint8_t>{0x4A, 0x5A}; }, flippedJunk<0x13>},
};

// Failing runs printed in full; the rest are counted.
constexpr size_t kFailuresShown = 10;

struct Findings {
  std::mutex lock;
  std::vector<std::string> shown;
  size_t failingRuns = 0;
  size_t disagreeingRuns = 0;

  void add(const sim::Scenario& s, const sim::RunResult& r, const std::vector<std::string>& broken) {
    std::lock_guard<std::mutex> hold(lock);
    if (failingRuns++ >= kFailuresShown) return;
    std::string text = "Broken promises:\n";
    for (const std::string& line : broken) text += "  " + line + "\n";
    text += "Scenario:\n" + scenarioSummary(s) + "Trace:\n" + traceText(r);
    shown.push_back(std::move(text));
  }

  void addDisagreement(const sim::Scenario& s, const std::string& report) {
    std::lock_guard<std::mutex> hold(lock);
    if (disagreeingRuns++ >= kFailuresShown) return;
    shown.push_back(report + "Scenario:\n" + scenarioSummary(s));
  }
};

TEST(Exploration, EveryBoardStateAndFaultPatternKeepsThePromises) {
  const std::vector<sim::Scenario> boards = everyBoardState();
  const unsigned threads = usableCpus();
  Findings findings;

  const auto start = std::chrono::steady_clock::now();
  const auto run = [&](const sim::Scenario& s) {
    ExplorationRun made = exploreRun(s);
    if (made.disagreement) findings.addDisagreement(s, *made.disagreement);
    return std::move(made.result);
  };
  const size_t runs = exploreEveryTransaction(boards, kRegisterValues, run,
                                              [&](const sim::Scenario& s, const sim::RunResult& r) {
                                                const std::vector<std::string> broken = brokenPromises(s, r);
                                                if (!broken.empty()) findings.add(s, r, broken);
                                              },
                                              threads);
  const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;

  for (const std::string& failure : findings.shown) ADD_FAILURE() << failure;
  // Each board's first run branches at its SMBus transactions; runs that
  // show none would leave the fault patterns unexplored.
  EXPECT_GT(runs, boards.size()) << "no run branched from the " << boards.size() << " board states";
  EXPECT_EQ(findings.failingRuns, 0u) << "runs that broke a promise, the first " << kFailuresShown << " shown above";
  EXPECT_EQ(findings.disagreeingRuns, 0u) << "runs in which the firmware image and the native module disagree, the "
                                          << "first " << kFailuresShown << " shown above";
  std::printf("explored %zu runs from %zu board states in %.1f s on %u threads\n", runs, boards.size(),
              took.count(), threads);
}

}  // namespace
}  // namespace velkor::test
