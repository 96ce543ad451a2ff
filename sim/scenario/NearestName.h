// "Did you mean": the known name nearest to a mistyped one, for the
// messages that refuse a scenario's key, status or boot mode and a command
// line's option.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace velkor::sim {

// The known name at the least edit distance from `word` (insertions,
// deletions and substitutions, a swap of neighbours counting one), the
// first of equals; empty when none is known. Only the first 64 characters
// of `word` count: a long word is no mistyped name, and the distance costs
// the product of the lengths.
std::string nearestName(std::string_view word, const std::vector<std::string>& known);

}  // namespace velkor::sim
