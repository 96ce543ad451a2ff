// A stock flash image whose reset path runs code of the test's own: the
// code the reset vector's near jump lands on replaced, so that a boot
// starts, as the checks before a boot allow, and then does what the test
// wants (halt, print without end).
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace velkor::test {

std::vector<std::uint8_t> withResetPathCode(const std::string& flashImage, std::span<const std::uint8_t> code);

}  // namespace velkor::test
