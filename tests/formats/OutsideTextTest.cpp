// Outside text on its way into a report: nothing reaches a terminal that
// could act on it, and JSON gets valid UTF-8, with every other character
// left as it was.
#include <gtest/gtest.h>

#include <string>

#include "formats/OutsideText.h"

namespace velkor::test {
namespace {

// Each case runs one text through both functions. terminalText has to escape controls and
// undecodable bytes alike, while utf8Text keeps controls, which are valid UTF-8, and puts one
// U+FFFD (EF BF BD) in place of each bad byte, not one per broken sequence: the two bytes C0 AF
// become two of them.
TEST(ReportText, ControlCharactersAndStrayBytesAreShownEscaped) {
  const struct {
    const char* name;
    // A std::string, so that the case with an embedded NUL can state its length of 5; a plain
    // literal would end at the NUL.
    std::string text;
    std::string terminal;
    std::string utf8;
  } cases[] = {
      {"plain ASCII", "VelkorPeiInit - End", "VelkorPeiInit - End", "VelkorPeiInit - End"},
      {"escape sequence", "\x1b[2Jcleared", "\\x1b[2Jcleared", "\x1b[2Jcleared"},
      {"NUL, DEL and BEL", std::string("a\0b\x7f\x07", 5), "a\\x00b\\x7f\\x07", std::string("a\0b\x7f\x07", 5)},
      {"newline, tab, carriage return", "one\ntwo\tthree\r", "one\\ntwo\\tthree\\r", "one\ntwo\tthree\r"},
      {"C1 control (CSI) in UTF-8", "\xc2\x9b" "2J", "\\u009b2J", "\xc2\x9b" "2J"},
      {"valid two-, three- and four-byte characters", "\xc3\xa9\xe2\x82\xac\xf0\x9f\x94\xa7",
       "\xc3\xa9\xe2\x82\xac\xf0\x9f\x94\xa7", "\xc3\xa9\xe2\x82\xac\xf0\x9f\x94\xa7"},
      {"byte 0xff", "level \xff", "level \\xff", "level \xef\xbf\xbd"},
      {"stray continuation byte", "\x80x", "\\x80x", "\xef\xbf\xbdx"},
      {"overlong slash", "\xc0\xaf", "\\xc0\\xaf", "\xef\xbf\xbd\xef\xbf\xbd"},
      {"surrogate", "\xed\xa0\x80", "\\xed\\xa0\\x80", "\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd"},
      {"past U+10FFFF", "\xf4\x90\x80\x80", "\\xf4\\x90\\x80\\x80",
       "\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd"},
      {"sequence cut at the end", "ok\xe2\x82", "ok\\xe2\\x82", "ok\xef\xbf\xbd\xef\xbf\xbd"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(formats::terminalText(c.text), c.terminal);
    EXPECT_EQ(formats::utf8Text(c.text), c.utf8);
  }
}

TEST(ReportText, QuotedTextEscapesItsQuotesAndBackslashes) {
  // The input holds a typed backslash followed by x1b, not an ESC byte. Doubling the backslash
  // keeps the two apart in the output.
  EXPECT_EQ(formats::quotedText("say \"\\x1b\"\n"), "\"say \\\"\\\\x1b\\\"\\n\"");
}

}  // namespace
}  // namespace velkor::test
