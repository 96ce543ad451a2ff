// DebugMessage: the text handed to the observer is its format, formatted
// as given and cut to the 255 characters its buffer holds.
#include <gtest/gtest.h>

#include <string>

#include "debug/DebugMessage.h"
#include "sim/model/ActiveBoard.h"
#include "sim/model/Board.h"

namespace {

// Checks the text DebugMessage hands on by sending it to a simulated board and reading the board's
// trace. observedTexts activates a fresh board before it calls the sender, then collects the
// DebugText events in order. Each test expects exactly one.
std::vector<std::string> observedTexts(void (*send)()) {
  velkor::sim::Board board{velkor::sim::Scenario{}};
  velkor::sim::ActiveBoardScope scope(board);
  send();
  std::vector<std::string> texts;
  for (const auto& event : velkor::sim::eventsOf<velkor::sim::DebugText>(board.trace())) texts.push_back(event.text);
  return texts;
}

TEST(DebugMessage, HandsOnTheFormattedText) {
  auto texts = observedTexts([] { DebugMessage("[KelOcDebug] VelkorPeiInit - End, VELKOR_CMOS = 0x%x\n", 0x7Fu); });
  ASSERT_EQ(texts.size(), 1u);
  EXPECT_EQ(texts[0], "[KelOcDebug] VelkorPeiInit - End, VELKOR_CMOS = 0x7f\n");
}

TEST(DebugMessage, AddsNothingToItsFormat) {
  auto texts = observedTexts([] { DebugMessage("no tag, no newline"); });
  ASSERT_EQ(texts.size(), 1u);
  EXPECT_EQ(texts[0], "no tag, no newline");
}

TEST(DebugMessage, CutsALongTextToItsFirst255Characters) {
  // Static because observedTexts takes a plain function pointer, so the lambda cannot capture
  // anything.
  static const std::string kLong(300, 'x');
  auto texts = observedTexts([] { DebugMessage("%s%d", kLong.c_str(), 12345); });
  ASSERT_EQ(texts.size(), 1u);
  // The full text would be 305 characters, so the cut falls inside the x's and no digit of 12345
  // appears.
  EXPECT_EQ(texts[0], std::string(255, 'x'));
}

}  // namespace
