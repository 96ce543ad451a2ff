// The cutting rule as one property: for every format below and every Size
// from 1 to one past its full length, Buffer holds the first Size-1 bytes
// of the full text and a terminator, nothing is written at or past Size,
// and the result is the number of bytes held. Widths here are finite, so
// every format has a full text.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "tests/debug/FormatCall.h"

namespace {

using velkor::test::FormatCall;
using velkor::test::formatCall;
using velkor::test::runFormat;

struct CuttingCase {
  const char* name;
  FormatCall call;
};

const EFI_GUID kGuid = {0x9CA93627, 0xB65B, 0x4324, {0xA2, 0x02, 0xC0, 0xB4, 0x61, 0x76, 0x45, 0x43}};
const CHAR16 kCutWideText[] = {0x57, 0x141, 0x78, 0};

TEST(FormatCutting, BufferHoldsThePrefixThatFitsAndItsLength) {
  const CuttingCase cases[] = {
      {"Literal", formatCall("abc")},
      {"PercentPercent", formatCall("ab%%cd%%")},
      {"Text", formatCall("%s", "hello")},
      {"TextBetweenLiterals", formatCall("[%s|%a]", "hello", "x")},
      {"WideText", formatCall("<%S>", kCutWideText)},
      {"Characters", formatCall("%c%c%c%c", 0x41, 0x42, 0x43, 0x44)},
      {"CharacterThenLiteral", formatCall("%cxyz", 0x41)},
      {"CharacterZero", formatCall("a%cb", 0)},
      {"PaddedNumber", formatCall("%5d", 1)},
      {"ZeroPaddedNegative", formatCall("x%010d;", -42)},
      {"Numbers", formatCall("%d %i %x %X %p %lx", -123, 45, 0xabc, 0xdef, 0x12, 0x123456789ll)},
      {"Guid", formatCall("%g", &kGuid)},
      {"UpperGuid", formatCall("%G", &kGuid)},
      {"GuidBetweenLiterals", formatCall("id={%G} ok", &kGuid)},
      {"StatusName", formatCall("%r", 0u)},
      {"StatusFallback", formatCall("%r", 0x80000023u)},
      {"StatusesInText", formatCall("a %r b %r c", 0x8000000Eu, 5u)},
      {"ModuleMessage", formatCall("[KelOcDebug] VelkorPeiInit - End, VELKOR_CMOS = 0x%x\n", 0x7Fu)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto full = runFormat(c.call, 0);
    ASSERT_GT(full.count, 0);
    const auto length = static_cast<UINT32>(full.count);
    for (UINT32 size = 1; size <= length + 1; ++size) {
      SCOPED_TRACE(testing::Message() << "Size " << size);
      auto run = runFormat(c.call, size);
      const UINT32 held = std::min(size - 1, length);
      ASSERT_EQ(run.count, static_cast<INT32>(held));
      ASSERT_EQ(run.text, full.text.substr(0, held));
      ASSERT_TRUE(run.terminated);
      ASSERT_TRUE(run.confinedToSize);
    }
  }
}

}  // namespace
