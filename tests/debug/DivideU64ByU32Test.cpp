// DivideU64ByU32: the named edge cases, and agreement with the host's own
// division over a spread of dividends and the whole divisor range.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "debug/NumberConversion.h"

namespace {

// Tests DivideU64ByU32 in two ways: against a table of worked edge cases, and against the host's
// own division over many pairs. A separate test covers the call without a place for the remainder.
struct DivisionCase {
  const char* name;
  UINT64 dividend;
  UINT32 divisor;
  UINT64 quotient;
  UINT32 remainder;
};

TEST(DivideU64ByU32, GivesQuotientAndRemainder) {
  const DivisionCase cases[] = {
      {"AllOnesByTen", 0xFFFFFFFFFFFFFFFFull, 10, 0x1999999999999999ull, 5},
      {"AllOnesByLargestDivisor", 0xFFFFFFFFFFFFFFFFull, 0x80000000u, 0x1FFFFFFFFull, 0x7FFFFFFF},
      {"DividendBelowDivisor", 9, 10, 0, 9},
      {"ZeroDividend", 0, 16, 0, 0},
      {"ExactBySixteen", 0x1230, 16, 0x123, 0},
      {"ByOne", 0x8000000000000001ull, 1, 0x8000000000000001ull, 0},
      {"TopBitDividendByTen", 0x8000000000000000ull, 10, 0x0CCCCCCCCCCCCCCCull, 8},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Starts with a value that no case expects, so a call that never stores the remainder fails,
    // even where the right one is 0.
    UINT32 remainder = 0xDEADBEEF;
    EXPECT_EQ(DivideU64ByU32(c.dividend, c.divisor, &remainder), c.quotient);
    EXPECT_EQ(remainder, c.remainder);
  }
}

TEST(DivideU64ByU32, WithoutRemainderLocationGivesQuotientOnly) {
  EXPECT_EQ(DivideU64ByU32(12345, 10, nullptr), 1234u);
}

TEST(DivideU64ByU32, AgreesWithHostDivisionOverTheDivisorRange) {
  // The divisors run from 1 to 0x80000000, the largest the tests use; zero is left out because the
  // host division below would be undefined.
  const std::vector<UINT32> divisors = {1, 2, 3, 7, 10, 16, 255, 0x10000, 0x7FFFFFFF, 0x80000000u};
  std::vector<UINT64> dividends = {0, 1, 0x7FFFFFFF, 0x80000000u, 0xFFFFFFFF, 0x100000000ull,
                                   0x7FFFFFFFFFFFFFFFull, 0x8000000000000000ull, 0xFFFFFFFFFFFFFFFFull};
  // A fixed start gives the same dividends in every run. The unsigned arithmetic wraps at 64 bits
  // by definition.
  UINT64 spread = 0x9E3779B97F4A7C15ull;
  for (int i = 0; i < 200; ++i) {
    spread = spread * 6364136223846793005ull + 1442695040888963407ull;
    // The growing shift spreads the dividends over all magnitudes: i = 0 keeps all 64 bits, i = 63
    // leaves just one.
    dividends.push_back(spread >> (i % 64));
  }
  for (UINT32 divisor : divisors) {
    for (UINT64 dividend : dividends) {
      UINT32 remainder = 0;
      UINT64 quotient = DivideU64ByU32(dividend, divisor, &remainder);
      // ASSERT stops at the first mismatch and prints that pair, instead of repeating one fault
      // across thousands of pairs.
      ASSERT_EQ(quotient, dividend / divisor) << dividend << " / " << divisor;
      ASSERT_EQ(remainder, dividend % divisor) << dividend << " % " << divisor;
    }
  }
}

}  // namespace
