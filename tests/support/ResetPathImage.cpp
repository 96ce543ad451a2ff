// Putting a test's code where a flash image's reset vector jumps.
#include "tests/support/ResetPathImage.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "formats/FileIo.h"
#include "formats/Limits.h"

namespace velkor::test {

std::vector<std::uint8_t> withResetPathCode(const std::string& flashImage, std::span<const std::uint8_t> code) {
  std::vector<std::uint8_t> image = formats::readFileBounded(flashImage, formats::kMaxFlashImageBytes);
  const std::size_t vector = image.size() - 16;  // nop, nop, jmp near rel16
  EXPECT_EQ(image.at(vector + 2), 0xE9);
  const auto displacement = static_cast<std::int16_t>(image[vector + 3] | image[vector + 4] << 8);
  const std::size_t target = image.size() - 0x10000 + ((0xFFF5 + displacement) & 0xFFFF);
  std::copy(code.begin(), code.end(), image.begin() + static_cast<std::ptrdiff_t>(target));
  return image;
}

}  // namespace velkor::test
