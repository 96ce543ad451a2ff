// FormatString with room to spare: literal text, directives that are not
// conversions, every conversion with its width and pad, absent locations,
// GUIDs and status codes, absent Buffer or Format, and the bound on widths
// when Size is 0.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "tests/debug/FormatCall.h"

namespace {

using namespace std::string_literals;
using velkor::test::FormatCall;
using velkor::test::formatCall;
using velkor::test::runFormat;
using velkor::test::runFormatWithoutBuffer;

// Holds FormatString to tables of expected texts, each row packing a format and its arguments into
// a FormatCall that can be run more than once. expectFormats drives the rows whose result does not
// depend on Size, running each under a limit and without one. The tests for an absent Buffer or
// Format and for bounded widths use the run helpers directly, because there the outcome is a
// refusal or changes with Size.
struct FormatCase {
  const char* name;
  FormatCall call;
  std::string expected;
};

// Formats each case with a roomy Size and with Size 0 (no limit); both
// must give the expected text, its length and a terminator.
void expectFormats(const std::vector<FormatCase>& cases) {
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // 512 exceeds every text in the tables, so the limit never cuts one and both passes must
    // agree. A row with a negative or huge width would differ between the two and belongs in a
    // SizedCase.
    for (UINT32 size : {512u, 0u}) {
      SCOPED_TRACE(testing::Message() << "Size " << size);
      auto run = runFormat(c.call, size);
      // The length comes from the std::string, so zero bytes inside a text count: "%cx" with 0
      // must return 2, not 0.
      EXPECT_EQ(run.count, static_cast<INT32>(c.expected.size()));
      EXPECT_EQ(run.text, c.expected);
      EXPECT_TRUE(run.terminated);
      EXPECT_TRUE(run.confinedToSize);
    }
  }
}

const EFI_GUID kZeroGuid = {0, 0, 0, {0, 0, 0, 0, 0, 0, 0, 0}};
const EFI_GUID kMixedGuid = {0xEC87D643, 0xEBA4, 0x4BB5, {0xA1, 0xE5, 0x3F, 0x3E, 0x36, 0xB2, 0x0D, 0xA9}};
// Every field is small enough to need leading zeros: 0x1 must print as 00000001 and 0x4 as 04.
const EFI_GUID kSmallFieldsGuid = {0x1, 0x2, 0x3, {0x4, 0x5, 0x6, 0x7, 0x8, 0x9, 0xA, 0xB}};
// The low byte of 0x141 is 0x41, so the middle unit must come out as "A".
const CHAR16 kWideText[] = {0x57, 0x141, 0x78, 0};
// 0x100 has a zero low byte but is not a zero unit. The text must go on to the "A" after it, which
// shows that the end is judged on all 16 bits.
const CHAR16 kWideWithZeroLowByte[] = {0x100, 0x41, 0};

TEST(FormatString, CopiesLiteralTextAndPercent) {
  expectFormats({
      {"Plain", formatCall("abc"), "abc"},
      {"Empty", formatCall(""), ""},
      {"PercentPercent", formatCall("abc%%def"), "abc%def"},
      {"PercentPercentBeforeD", formatCall("%%d"), "%d"},
      {"PercentPercentRun", formatCall("%%%%x%%"), "%%x%"},
      {"HighBytesAsTheyAre", formatCall("\x80\xFF!"), "\x80\xFF!"},
  });
}

// A character that is no conversion ends its directive, is printed itself and takes no argument,
// so in "%ls%d" the 7 goes to %d. A second percent sign instead drops the open directive and
// starts a new one, as in "%l%d". A star takes its argument as soon as it is read: "%*5d%d" uses
// up 3 for the width, prints "5d" as text and leaves 42 for %d.
TEST(FormatString, ReadsACharacterThatIsNoConversionAsText) {
  expectFormats({
      {"TrailingPercent", formatCall("ab%"), "ab"},
      {"TrailingZeroFlag", formatCall("ab%0"), "ab"},
      {"TrailingBlank", formatCall("ab% "), "ab"},
      {"TrailingStarTakesItsWidth", formatCall("ab%*%d", 5, 6), "ab6"},
      {"UnknownConversion", formatCall("%q"), "q"},
      {"UnknownConversionWithWidth", formatCall("%5q"), "q"},
      {"NoUnsignedConversion", formatCall("%u"), "u"},
      {"LongTextTakesNoArgument", formatCall("%ls%d", 7), "s7"},
      {"DoubleLongTakesNoArgument", formatCall("%lld|%d", 5), "ld|5"},
      {"LongBeforePercentOpensADirective", formatCall("%l%d", 42), "42"},
      {"WidthBeforePercentIsDropped", formatCall("%5%d", 42), "42"},
      {"StarThenWrittenWidth", formatCall("%*5d%d", 3, 42), "5d42"},
      {"LongCharacter", formatCall("%lc", 0x41), "c"},
  });
}

// Rows with "l" pass 64-bit values and the others 32-bit ones, matching what each directive reads.
// The width also decides how a negative value looks in hexadecimal: -1 gives 8 digits with %x and
// 16 with %lx.
TEST(FormatString, ConvertsNumbers) {
  expectFormats({
      {"DecimalZero", formatCall("%d", 0), "0"},
      {"DecimalMostNegative32", formatCall("%d", 0x80000000u), "-2147483648"},
      {"DecimalMostPositive32", formatCall("%d", 0x7FFFFFFF), "2147483647"},
      {"IntegerNegative", formatCall("%i", -7), "-7"},
      {"DecimalMostNegative64", formatCall("%ld", INT64_MIN), "-9223372036854775808"},
      {"DecimalMostPositive64", formatCall("%ld", INT64_MAX), "9223372036854775807"},
      {"IntegerLong", formatCall("%li", static_cast<INT64>(-10000000000ll)), "-10000000000"},
      {"HexMinusOne", formatCall("%x", -1), "ffffffff"},
      {"HexLongMinusOne", formatCall("%lx", static_cast<INT64>(-1)), "ffffffffffffffff"},
      {"HexUpper", formatCall("%X", 0xDEADBEEFu), "DEADBEEF"},
      {"HexLong", formatCall("%lx", 0x123456789ABCDEF0ll), "123456789abcdef0"},
      {"HexLongUpper", formatCall("%lX", 0x123456789ABCDEF0ll), "123456789ABCDEF0"},
      {"PointerLong", formatCall("%lp", 0x123456789ABCDEF0ll), "123456789ABCDEF0"},
      {"PointerNoPrefix", formatCall("%p", 0xAB), "AB"},
      {"SeveralInARow", formatCall("%d,%x,%X.", 10, 0xab, 0xcd), "10,ab,CD."},
  });
}

// The sign counts towards the width and comes after the padding: "%05d" of -42 has three
// characters of its own, so two zeros go in front and give "00-42". Zero is a pad flag only
// directly after the percent sign; in "% 05d" the blank comes first, so 05 is read as width 5 and
// the pad stays blank. Width and pad both start afresh with each directive.
TEST(FormatString, PadsNumbersToTheirWidth) {
  expectFormats({
      {"Blanks", formatCall("%5d", 42), "   42"},
      {"ZerosBeforeTheSign", formatCall("%05d", -42), "00-42"},
      {"ManyZerosBeforeTheSign", formatCall("%010d", -42), "0000000-42"},
      {"BlanksBeforeTheSign", formatCall("%5i", -3), "   -3"},
      {"HexZeros", formatCall("%08x", 0xABC), "00000abc"},
      {"HexUpperZeros", formatCall("%08X", 0xABC), "00000ABC"},
      {"PointerBlanks", formatCall("%5p", 0xAB), "   AB"},
      {"PointerZeros", formatCall("%05p", 0xAB), "000AB"},
      {"LongHexZeros", formatCall("%08lx", 0x1234ll), "00001234"},
      {"StarWidth", formatCall("%*d", 6, 7), "     7"},
      {"ZeroStarWidth", formatCall("%0*d", 4, 8), "0008"},
      {"BlankIsNoFlag", formatCall("% d", 1), "1"},
      {"PlusIsNoFlag", formatCall("%+d", 1), "1"},
      {"MinusAloneIsNoWidth", formatCall("%-d", 1), "1"},
      {"ZeroAfterBlankIsPartOfTheWidth", formatCall("% 05d", 5), "    5"},
      {"WidthBelowLength", formatCall("%2d", 12345), "12345"},
      {"WidthEqualToLength", formatCall("%5d", 12345), "12345"},
      {"WidthDoesNotCarryOver", formatCall("%5d%d", 1, 2), "    12"},
      {"PadDoesNotCarryOver", formatCall("%03d%3d", 1, 2), "001  2"},
  });
}

// The s suffix on two of the expected texts keeps their zero bytes, where a plain literal
// converted to std::string would end at the first one. Characters are cut to their low byte, so
// 0x142 prints as "B".
TEST(FormatString, ConvertsTextAndCharacters) {
  expectFormats({
      {"Text", formatCall("<%s>", "hello"), "<hello>"},
      {"AsciiText", formatCall("%a", "hi"), "hi"},
      {"TextIgnoresWidth", formatCall("%5s", "hi"), "hi"},
      {"EmptyText", formatCall("[%s]", ""), "[]"},
      {"Character", formatCall("%c", 0x41), "A"},
      {"CharacterIgnoresWidth", formatCall("%5c", 0x41), "A"},
      {"CharacterLowByte", formatCall("%c", 0x142), "B"},
      {"CharacterZeroIsWritten", formatCall("%cx", 0), "\0x"s},
      {"WideTextLowBytes", formatCall("%S", kWideText), "WAx"},
      {"WideUnitWithZeroLowByte", formatCall("%S", kWideWithZeroLowByte), "\0A"s},
  });
}

// The nulls are typed variables so that each is passed as a pointer of the kind its directive
// reads. The rows with a %d behind the marker show that an absent location still uses up its
// argument, since the 5 must reach the %d.
TEST(FormatString, PrintsAMarkerForAnAbsentLocation) {
  const CHAR8* noText = nullptr;
  const CHAR16* noWideText = nullptr;
  const EFI_GUID* noGuid = nullptr;
  expectFormats({
      {"Text", formatCall("%s|%d", noText, 5), "(null)|5"},
      {"AsciiText", formatCall("%a", noText), "(null)"},
      {"WideText", formatCall("%S|%d", noWideText, 5), "(null)|5"},
      {"Guid", formatCall("%g|%d", noGuid, 5), "(null)|5"},
      {"UpperGuid", formatCall("%G", noGuid), "(null)"},
  });
}

// In the row with text around %G, "ab" and "cd" must stay in lower case: only the GUID's own
// characters may be raised. Width 40 is more than the 36 characters of a GUID, so padding would
// show if it were applied.
TEST(FormatString, ConvertsGuids) {
  expectFormats({
      {"Zero", formatCall("%g", &kZeroGuid), "00000000-0000-0000-0000-000000000000"},
      {"Lower", formatCall("%g", &kMixedGuid), "ec87d643-eba4-4bb5-a1e5-3f3e36b20da9"},
      {"Upper", formatCall("%G", &kMixedGuid), "EC87D643-EBA4-4BB5-A1E5-3F3E36B20DA9"},
      {"SmallFieldsKeepTheirZeros", formatCall("%g", &kSmallFieldsGuid), "00000001-0002-0003-0405-060708090a0b"},
      {"WidthIgnored", formatCall("%40g", &kMixedGuid), "ec87d643-eba4-4bb5-a1e5-3f3e36b20da9"},
      {"UpperLeavesTextAroundAlone", formatCall("ab%Gcd", &kZeroGuid), "ab00000000-0000-0000-0000-000000000000cd"},
      {"ArgumentsGoOnAfterIt", formatCall("%g %d", &kZeroGuid, 9), "00000000-0000-0000-0000-000000000000 9"},
  });
}

TEST(FormatString, ConvertsStatusCodes) {
  expectFormats({
      {"Success", formatCall("%r", 0u), "EFI_SUCCESS"},
      {"NotFound", formatCall("%r", 0x8000000Eu), "EFI_NOT_FOUND"},
      {"PiError", formatCall("%r", 0xA0000002u), "EFI_NOT_AVAILABLE_YET"},
      {"UnnamedError", formatCall("%r", 0x80000023u), "Status Code(80000023)"},
      {"UnnamedWarning", formatCall("%r", 5u), "Status Code(5)"},
      {"UnnamedErrorWithLetterDigits", formatCall("%r", 0xA0000003u), "Status Code(A0000003)"},
      {"UnnamedWarningWithLetterDigit", formatCall("%r", 0xCu), "Status Code(C)"},
      {"WidthIgnored", formatCall("%30r", 0u), "EFI_SUCCESS"},
      {"ArgumentsGoOnAfterIt", formatCall("%r=%d", 0x80000001u, 3), "EFI_LOAD_ERROR=3"},
  });
}

// The sizes include 0 and 1 because the refusal must not depend on how much room the caller
// claims.
TEST(FormatString, RefusesAnAbsentBufferOrFormat) {
  for (UINT32 size : {0u, 1u, 16u}) {
    SCOPED_TRACE(size);
    EXPECT_EQ(runFormatWithoutBuffer(formatCall("abc"), size), -1);
    auto run = runFormat(formatCall(nullptr), size);
    EXPECT_EQ(run.count, -1);
  }
  // Calls FormatString directly so that the buffer starts with known text. A refused call must not
  // write even a terminator, or "keep" would be cut short.
  char buffer[8] = "keep";
  EXPECT_EQ(FormatString(buffer, sizeof(buffer), nullptr), -1);
  EXPECT_STREQ(buffer, "keep");
}

// Carries its own Size, unlike FormatCase, because the same format gives different texts with and
// without a limit.
struct SizedCase {
  const char* name;
  UINT32 size;
  FormatCall call;
  std::string expected;
};

// A negative width reads as a huge one: it pads up to the size limit and
// the number never appears; with Size 0 it pads nothing, so the call ends.
// A width below 0x80000000, the saturated 0x7FFFFFFF among them, pads in
// full, so with a limit it fills the room.
TEST(FormatString, BoundsNegativeAndHugeWidths) {
  // With Size 16, 15 blanks and the terminator use all the room, so neither the number nor the bar
  // appears. In the zero-pad row the "a" takes one of 7 places and six zeros take the rest. The
  // width 0x7FFFFFFF appears only with a limit, since without one it would really pad about two
  // billion characters. The last row's width saturates at the negative limit, which read as
  // unsigned is 0x80000000 and so pads nothing.
  const SizedCase cases[] = {
      {"WrittenNegativeWidthFillsTheRoom", 16, formatCall("%-5d|", 3), std::string(15, ' ')},
      {"StarNegativeWidthFillsTheRoom", 16, formatCall("%*d|", -3, 5), std::string(15, ' ')},
      {"ZeroPadFillsTheRoom", 8, formatCall("a%0-1d", 3), "a000000"},
      {"SaturatedWidthFillsTheRoom", 16, formatCall("%99999999999d|", 3), std::string(15, ' ')},
      {"StarWidthBelowBoundFillsTheRoom", 16, formatCall("%*d|", 0x7FFFFFFF, 3), std::string(15, ' ')},
      {"WrittenNegativeWidthWithoutLimit", 0, formatCall("%-5d|", 3), "3|"},
      {"StarNegativeWidthWithoutLimit", 0, formatCall("%*d|", -3, 5), "5|"},
      {"StarWidthAtBoundWithoutLimit", 0, formatCall("%*d|", 0x80000000u, 7), "7|"},
      {"SaturatedWidthWithoutLimit", 0, formatCall("%-99999999999d|", 7), "7|"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto run = runFormat(c.call, c.size);
    EXPECT_EQ(run.count, static_cast<INT32>(c.expected.size()));
    EXPECT_EQ(run.text, c.expected);
    EXPECT_TRUE(run.terminated);
    EXPECT_TRUE(run.confinedToSize);
  }
}

}  // namespace
