// Reading the board PEIM's console lines.
#include "realcore/BoardConsole.h"

#include <charconv>
#include <cstdio>
#include <sstream>

namespace velkor::realcore {

namespace {

// Turns a whole debug log into a BoardConsole in one pass. Each line is counted, and those with
// the tag are stored without it and then matched against the known forms, where a dump row adds to
// the HOB announced last or to the register table. A tagged line of no known form stays in the
// stored lines and has no other effect.
constexpr std::string_view kTag = "[VelkorBoard] ";

// The hexadecimal bytes after the "xx:" label of a dump row.
std::vector<std::uint8_t> rowBytes(const std::string& text, unsigned& offset) {
  std::vector<std::uint8_t> bytes;
  std::size_t colon = text.find(':');
  if (colon == std::string::npos || std::sscanf(text.c_str() + colon - 2, "%2x", &offset) != 1) return bytes;
  std::istringstream in(text.substr(colon + 1));
  // Stops at the first word that is not a hexadecimal value up to FF, so "10: 1f 00 |.." gives
  // offset 0x10 and the bytes 1F and 00.
  for (std::string word; in >> word;) {
    unsigned value = 0;
    auto [end, error] = std::from_chars(word.data(), word.data() + word.size(), value, 16);
    if (error != std::errc{} || end != word.data() + word.size() || value > 0xFF) break;
    bytes.push_back(static_cast<std::uint8_t>(value));
  }
  return bytes;
}

}  // namespace

bool isTraceLine(const std::string& text) {
  for (std::string_view prefix : {"var ", "smbus ", "ppi ", "boot ", "VIOLATION "}) {
    if (text.starts_with(prefix)) return true;
  }
  return false;
}

BoardConsole readBoardConsole(const std::string& log) {
  BoardConsole c;
  std::istringstream in(log);
  std::array<std::uint8_t, 256> registers{};
  unsigned registerBytes = 0;
  for (std::string line; std::getline(in, line); ++c.logLines) {
    if (!line.empty()) c.lastLine = line;
    // The tag may stand anywhere in the line; what precedes it is dropped.
    std::size_t tag = line.find(kTag);
    if (tag == std::string::npos) continue;
    std::string text = line.substr(tag + kTag.size());
    c.lines.push_back({c.logLines, text});
    unsigned hobIndex = 0, type = 0, length = 0;
    unsigned offset = 0;
    if (text.starts_with("begin ")) {
      c.phase = text.substr(6);
    } else if (text == "end") {
      c.ended = true;
    } else if (text.starts_with("error: ")) {
      c.errors.push_back(text.substr(7));
    } else if (std::sscanf(text.c_str(), "HOB[%u]: Type = 0x%x (GUID Extension), Length = 0x%x", &hobIndex, &type,
                           &length) == 3) {
      c.hobs.push_back({hobIndex, static_cast<std::uint16_t>(type), static_cast<std::uint16_t>(length), {}});
    } else if (text.starts_with("  data ") && !c.hobs.empty()) {
      // Rows append, so a HOB's data may span several of them.
      std::vector<std::uint8_t> bytes = rowBytes(text, offset);
      c.hobs.back().data.insert(c.hobs.back().data.end(), bytes.begin(), bytes.end());
    } else if (text.starts_with("registers ")) {
      std::vector<std::uint8_t> bytes = rowBytes(text, offset);
      for (std::size_t i = 0; i < bytes.size() && offset + i < registers.size(); ++i) registers[offset + i] = bytes[i];
      registerBytes += static_cast<unsigned>(bytes.size());
    }
  }
  // A dump must total 256 bytes, such as 16 rows of 16; one cut short after 240 leaves the
  // registers empty instead of padded with zeros.
  if (registerBytes == registers.size()) c.registers = registers;
  return c;
}

}  // namespace velkor::realcore
