// Finding the nearest known name.
#include "sim/scenario/NearestName.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>

namespace velkor::sim {

namespace {

// Finds the known name closest to a given word by edit distance. nearestName cuts the word to this
// many characters, which bounds the table editDistance builds for very long input, and keeps the
// name with the smallest distance.
constexpr std::size_t kComparedChars = 64;

std::size_t editDistance(std::string_view a, std::string_view b) {
  // d[i][j] is the distance between the first i characters of a and the first j of b.
  std::vector<std::vector<std::size_t>> d(a.size() + 1, std::vector<std::size_t>(b.size() + 1));
  for (std::size_t i = 0; i <= a.size(); ++i) d[i][0] = i;
  for (std::size_t j = 0; j <= b.size(); ++j) d[0][j] = j;
  for (std::size_t i = 1; i <= a.size(); ++i) {
    for (std::size_t j = 1; j <= b.size(); ++j) {
      d[i][j] = std::min({d[i - 1][j] + 1, d[i][j - 1] + 1, d[i - 1][j - 1] + (a[i - 1] == b[j - 1] ? 0 : 1)});
      // Counts two swapped neighbours as one edit: "naem" is 1 from "name", not 2.
      if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1]) d[i][j] = std::min(d[i][j], d[i - 2][j - 2] + 1);
    }
  }
  return d[a.size()][b.size()];
}

}  // namespace

std::string nearestName(std::string_view word, const std::vector<std::string>& known) {
  word = word.substr(0, kComparedChars);
  std::string nearest;
  std::size_t best = SIZE_MAX;
  for (const std::string& name : known) {
    const std::size_t distance = editDistance(word, name);
    // Strictly less, so the earliest name wins a tie; an empty list gives an empty string.
    if (distance < best) {
      best = distance;
      nearest = name;
    }
  }
  return nearest;
}

}  // namespace velkor::sim
