// VelkorHob's fields, found by offsetof in the module's layout.
#include "tests/support/HobQueries.h"

#include <gtest/gtest.h>

#include <cstddef>

#include "module/VelkorPei.h"

namespace velkor::test {

namespace {

// Takes the half-open range from `from` up to `to`. EXPECT_GE marks the test failed but lets it
// run on, so the size check after it is what keeps the iterators inside a short HOB.
std::vector<uint8_t> hobBytes(const std::vector<uint8_t>& hob, size_t from, size_t to) {
  EXPECT_GE(hob.size(), to) << "VelkorHob of " << hob.size() << " bytes";
  if (hob.size() < to) return {};
  return std::vector<uint8_t>(hob.begin() + static_cast<long>(from), hob.begin() + static_cast<long>(to));
}

}  // namespace

uint8_t levelByte(const std::vector<uint8_t>& hob) {
  // The next field's offset ends the range; a short HOB reads as 0 here.
  const std::vector<uint8_t> level = hobBytes(hob, offsetof(VelkorHob, Level), offsetof(VelkorHob, Reserved));
  return level.empty() ? 0 : level[0];
}

std::vector<uint8_t> zeroedBytes(const std::vector<uint8_t>& hob) {
  return hobBytes(hob, offsetof(VelkorHob, Zeroed), offsetof(VelkorHob, Level));
}

std::vector<uint8_t> reservedBytes(const std::vector<uint8_t>& hob) {
  return hobBytes(hob, offsetof(VelkorHob, Reserved), sizeof(VelkorHob));
}

}  // namespace velkor::test
