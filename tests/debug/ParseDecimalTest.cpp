// ParseDecimal: blanks, sign order, what ends the digits, where End is
// left, and saturation at and beyond both 32-bit limits.
#include <gtest/gtest.h>

#include <cstring>

#include "debug/NumberConversion.h"

namespace {

// Checks both results of ParseDecimal for each text: the value it returns and the place where it
// stopped reading. The stop is kept as an offset and added to text for the comparison, as End must
// point into the very string passed in.
struct ParseCase {
  const char* name;
  const char* text;
  INT32 value;
  std::size_t end;  // offset of End within text
};

TEST(ParseDecimal, ReadsValueAndStopsAtTheFirstUnreadCharacter) {
  // A plus may follow a minus but not the reverse: "-+12" is read whole, while "+-12" stops after
  // the plus with value 0. Digits beyond saturation are still consumed, so 32 nines leave End at
  // 32, on the "x".
  const ParseCase cases[] = {
      {"Empty", "", 0, 0},
      {"BlanksOnly", " \t ", 0, 3},
      {"TabAndSpaceBeforeDigits", "\t 12x", 12, 4},
      {"MinusThenPlus", "-+12", -12, 4},
      {"PlusThenMinusEndsTheNumber", "+-12", 0, 1},
      {"LoneMinus", "-", 0, 1},
      {"LeadingZeros", "0012", 12, 4},
      {"LettersEndTheDigits", "12abc", 12, 2},
      {"NewlineIsNoBlank", "\n12", 0, 0},
      {"HighByteEndsTheDigits", "7\x80", 7, 1},
      {"ControlCharacterEndsTheDigits", "7\x01", 7, 1},
      {"PositiveLimit", "2147483647", 0x7FFFFFFF, 10},
      {"JustAbovePositiveLimit", "2147483648", 0x7FFFFFFF, 10},
      {"NegativeLimit", "-2147483648", INT32_MIN, 11},
      {"JustBelowNegativeLimit", "-2147483649", INT32_MIN, 11},
      {"TwoToThe32", "4294967296", 0x7FFFFFFF, 10},
      {"NegativeTwoToThe32", "-4294967296", INT32_MIN, 11},
      {"FarTooManyDigits", "99999999999999999999999999999999x", 0x7FFFFFFF, 32},
      {"FarTooManyNegativeDigits", "-99999999999999999999999999999999", INT32_MIN, 33},
      {"ManyLeadingZeros", "0000000000000000000000000000042", 42, 31},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Starts as null so that a call which leaves End unset fails the comparison.
    const CHAR8* end = nullptr;
    EXPECT_EQ(ParseDecimal(c.text, &end), c.value);
    EXPECT_EQ(end, c.text + c.end);
  }
}

}  // namespace
