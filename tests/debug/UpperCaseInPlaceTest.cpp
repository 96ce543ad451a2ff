// UpperCaseInPlace: only "a" to "z" change, over every byte value.
#include <gtest/gtest.h>

#include <string>

#include "debug/NumberConversion.h"

namespace {

// Checks that UpperCaseInPlace changes the caller's own buffer, returns that same pointer, touches
// only the letters "a" to "z" and stops at the first zero byte.
TEST(UpperCaseInPlace, ChangesLettersOnly) {
  char text[] = "abc-xyz";
  EXPECT_EQ(UpperCaseInPlace(text), text);
  EXPECT_STREQ(text, "ABC-XYZ");
}

TEST(UpperCaseInPlace, LeavesEveryOtherByteAlone) {
  std::string all;
  // Zero is left out because it would end the text early, so each byte value sits at its own index
  // less one.
  for (int byte = 1; byte < 256; ++byte) all.push_back(static_cast<char>(byte));
  std::string changed = all;
  UpperCaseInPlace(changed.data());
  for (int byte = 1; byte < 256; ++byte) {
    SCOPED_TRACE(byte);
    int expected = (byte >= 'a' && byte <= 'z') ? byte - 0x20 : byte;
    EXPECT_EQ(static_cast<unsigned char>(changed[byte - 1]), expected);
  }
}

TEST(UpperCaseInPlace, StopsAtTheTerminator) {
  char text[] = "ab\0cd";
  UpperCaseInPlace(text);
  // The explicit length 5 brings the bytes behind the terminator into the comparison.
  EXPECT_EQ(std::string(text, 5), std::string("AB\0cd", 5));
  char empty[] = "";
  EXPECT_EQ(UpperCaseInPlace(empty), empty);
  EXPECT_STREQ(empty, "");
}

}  // namespace
