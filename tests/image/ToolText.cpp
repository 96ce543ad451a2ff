// Reading tool output and the files tools write, line by line and field by
// field.
#include "tests/image/ToolText.h"

#include "tests/support/ProgramRun.h"

#include <sstream>
#include <stdexcept>

namespace velkor::image_test {

// Turns files and captured tool output into strings, lines and field values, with fieldValue
// splitting the whole text again on each call.
std::string readText(const std::filesystem::path& path) {
  std::error_code error;
  // With the error_code overload a missing path gives false, not a filesystem exception, so it
  // ends in this message too.
  if (!std::filesystem::is_regular_file(path, error)) throw std::runtime_error("cannot read " + path.string());
  return test::fileText(path);
}

std::vector<std::string> splitLines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
  }
  return lines;
}

std::string fieldValue(const std::string& text, const std::string& key) {
  for (const std::string& line : splitLines(text)) {
    std::size_t start = line.find_first_not_of(' ');
    // For key "State", the line "  State: F8h" has start 2, and the value begins at 2 + 5 + 2 = 9.
    if (start != std::string::npos && line.compare(start, key.size() + 2, key + ": ") == 0) {
      return line.substr(start + key.size() + 2);
    }
  }
  return "";
}

}  // namespace velkor::image_test
