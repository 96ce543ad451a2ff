// What the companion board PEIM reported on the debug console: its
// "[VelkorBoard] " lines with where they sit in the log, whether it began
// and ended, its errors, the VelkorHobs it found and the registers at the end.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace velkor::realcore {

struct BoardLine {
  std::size_t index = 0;  // line number in the whole log, from 0
  std::string text;       // without the tag
};

struct SeenHob {
  unsigned index = 0;  // HOB[n] in the firmware's HOB list
  std::uint16_t type = 0;
  std::uint16_t length = 0;
  std::vector<std::uint8_t> data;  // after the GUID header
};

struct BoardConsole {
  std::vector<BoardLine> lines;
  std::size_t logLines = 0;
  std::optional<std::string> phase;  // "before memory" or "after memory"
  bool ended = false;
  std::vector<std::string> errors;
  std::vector<SeenHob> hobs;
  std::optional<std::array<std::uint8_t, 256>> registers;
  std::string lastLine;  // of the whole log, for a run that stopped
};

BoardConsole readBoardConsole(const std::string& log);

// True for the lines that are the board model's trace (served calls, PPI
// installations, violations), as opposed to the report around them.
bool isTraceLine(const std::string& text);

}  // namespace velkor::realcore
