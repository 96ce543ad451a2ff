// Two columns of text lines next to each other, rows that differ marked,
// for showing how the native run and the emulated image parted ways.
#pragma once

#include <string>
#include <vector>

namespace velkor::test {

// "left | right" rows under the two titles; a differing row is marked "!".
std::string sideBySide(const std::string& leftTitle, const std::vector<std::string>& left,
                       const std::string& rightTitle, const std::vector<std::string>& right);

}  // namespace velkor::test
