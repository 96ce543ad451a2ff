// NumberToText and NumberToDigits: signs, bit patterns of negative
// hexadecimal values at both widths, and the digit order before reversal.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>

#include "debug/NumberConversion.h"

namespace {

struct TextCase {
  const char* name;
  UINT32 base;
  INT64 value;
  BOOLEAN is64Bit;
  const char* expected;
};

TEST(NumberToText, WritesMostSignificantDigitFirst) {
  const TextCase cases[] = {
      {"DecimalZero", 10, 0, FALSE, "0"},
      {"DecimalZero64", 10, 0, TRUE, "0"},
      {"DecimalTen", 10, 10, FALSE, "10"},
      {"DecimalTen64", 10, 10, TRUE, "10"},
      {"DecimalMinusOne", 10, -1, FALSE, "-1"},
      {"DecimalMinusOne64", 10, -1, TRUE, "-1"},
      {"DecimalMostNegative", 10, INT64_MIN, FALSE, "-9223372036854775808"},
      {"DecimalMostNegative64", 10, INT64_MIN, TRUE, "-9223372036854775808"},
      {"DecimalMostPositive64", 10, INT64_MAX, TRUE, "9223372036854775807"},
      {"HexLowerCase", 16, 0xABCDEF, FALSE, "abcdef"},
      {"HexZero", 16, 0, TRUE, "0"},
      {"HexNegative32BitPattern", 16, static_cast<INT64>(0xFFFFFFFF80000000ull), FALSE, "80000000"},
      {"HexNegative64BitPattern", 16, static_cast<INT64>(0xFFFFFFFF80000000ull), TRUE, "ffffffff80000000"},
      {"HexPositiveKeepsAll64Bits", 16, 0x00000001DEADBEEFll, FALSE, "1deadbeef"},
      {"HexNegativeWithZeroLowHalf", 16, static_cast<INT64>(0xFFFFFFFF00000000ull), FALSE, "0"},
      {"HexMinusOne64", 16, -1, TRUE, "ffffffffffffffff"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    char buffer[32];
    std::memset(buffer, 0x5A, sizeof(buffer));
    EXPECT_EQ(NumberToText(buffer, c.base, c.value, c.is64Bit), buffer);
    EXPECT_STREQ(buffer, c.expected);
  }
}

struct DigitsCase {
  const char* name;
  UINT32 base;
  INT64 value;
  const char* expected;  // as left in the buffer, least significant first
};

TEST(NumberToDigits, LeavesDigitsLeastSignificantFirstAndPointsAtTheLast) {
  const DigitsCase cases[] = {
      {"Ten", 10, 10, "01"},
      {"Zero", 10, 0, "0"},
      {"MinusOne", 10, -1, "1-"},
      {"HexMultiDigit", 16, 0x1A2, "2a1"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    char buffer[32];
    std::memset(buffer, 0x5A, sizeof(buffer));
    CHAR8* last = NumberToDigits(buffer, c.base, c.value, FALSE);
    EXPECT_STREQ(buffer, c.expected);
    EXPECT_EQ(last, buffer + std::strlen(c.expected) - 1);
  }
}

// The longest texts of each base, written into a buffer of exactly
// NUMBER_TEXT_SIZE bytes with guard bytes after it: the longest decimal
// fills it to its last byte, and nothing is written past it.
TEST(NumberToText, TheLongestTextsFitTheNumberBufferExactly) {
  const TextCase cases[] = {
      {"DecimalMostNegative64", 10, INT64_MIN, TRUE, "-9223372036854775808"},
      {"DecimalMostNegative", 10, INT64_MIN, FALSE, "-9223372036854775808"},
      {"HexMinusOne64", 16, -1, TRUE, "ffffffffffffffff"},
  };
  size_t longest = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    CHAR8 buffer[NUMBER_TEXT_SIZE + 8];
    std::memset(buffer, '#', sizeof buffer);
    NumberToText(buffer, c.base, c.value, c.is64Bit);
    EXPECT_STREQ(buffer, c.expected);
    EXPECT_EQ(std::string(buffer + NUMBER_TEXT_SIZE, 8), std::string(8, '#'));
    longest = std::max(longest, std::strlen(buffer) + 1);
  }
  EXPECT_EQ(longest, NUMBER_TEXT_SIZE);
}

}  // namespace
