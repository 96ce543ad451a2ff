// Rendering two columns.
#include "tests/emu/SideBySide.h"

#include <algorithm>

namespace velkor::test {

namespace {

// Rows get a fixed-width left column and an unpadded right one, so only the left side and its
// title are measured. The width is that of the longest left text, capped at 84.
constexpr size_t kMaxColumn = 84;

// Cutting needs a width of at least 3, or the subtraction wraps. sideBySide cuts only at its cap:
// 81 characters plus three dots.
std::string cell(const std::string& text, size_t width) {
  std::string out = text.size() > width ? text.substr(0, width - 3) + "..." : text;
  out.resize(width, ' ');
  return out;
}

}  // namespace

std::string sideBySide(const std::string& leftTitle, const std::vector<std::string>& left,
                       const std::string& rightTitle, const std::vector<std::string>& right) {
  size_t width = leftTitle.size();
  for (const std::string& line : left) width = std::max(width, line.size());
  width = std::min(width, kMaxColumn);
  std::string out = "  " + cell(leftTitle, width) + " | " + rightTitle + "\n";
  for (size_t i = 0; i < std::max(left.size(), right.size()); ++i) {
    const std::string l = i < left.size() ? left[i] : "";
    const std::string r = i < right.size() ? right[i] : "";
    // The full lines are compared, so rows that look alike after the cut are still marked, and a
    // missing line differs from an empty one.
    const bool same = i < left.size() && i < right.size() && l == r;
    out += (same ? "  " : "! ") + cell(l, width) + " | " + r + "\n";
  }
  return out;
}

}  // namespace velkor::test
