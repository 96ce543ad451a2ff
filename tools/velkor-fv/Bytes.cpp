// Little-endian fields and sums over byte buffers.
#include "tools/velkor-fv/Bytes.h"

#include <algorithm>
#include <cstdio>

#include "tools/velkor-fv/FvError.h"

namespace velkor::fv {

// Bounds-checked reads, unchecked writes and wrapping sums over little-endian bytes. Reads go
// through requireBytes, which tests the offset first so that the subtraction cannot wrap; adding
// offset and count instead could overflow.
void requireBytes(ByteView data, std::size_t offset, std::size_t count, const char* what) {
  if (offset > data.size() || data.size() - offset < count) {
    throw FvError(std::string(what) + " at " + hex(offset) + " runs past the end of its data");
  }
}

std::uint64_t readLe(ByteView data, std::size_t offset, std::size_t width, const char* what) {
  requireBytes(data, offset, width, what);
  std::uint64_t value = 0;
  // Goes from the highest byte down, so 34 12 becomes 0x12 and then 0x1234. Testing before the
  // decrement lets the unsigned index stop after 0.
  for (std::size_t i = width; i-- > 0;) value = value << 8 | data[offset + i];
  return value;
}

void writeLe(std::span<std::uint8_t> data, std::size_t offset, std::size_t width, std::uint64_t value) {
  for (std::size_t i = 0; i < width; ++i) data[offset + i] = static_cast<std::uint8_t>(value >> (8 * i));
}

std::uint8_t sum8(ByteView data) {
  std::uint8_t sum = 0;
  for (std::uint8_t b : data) sum = static_cast<std::uint8_t>(sum + b);
  return sum;
}

std::uint16_t sum16(ByteView data) {
  std::uint16_t sum = 0;
  // Stops before a lone last byte, which is left out of the sum.
  for (std::size_t i = 0; i + 1 < data.size(); i += 2) {
    sum = static_cast<std::uint16_t>(sum + (data[i] | data[i + 1] << 8));
  }
  return sum;
}

bool allBytesAre(ByteView data, std::uint8_t value) {
  return std::all_of(data.begin(), data.end(), [value](std::uint8_t b) { return b == value; });
}

std::string hex(std::uint64_t value) {
  char text[24];
  std::snprintf(text, sizeof text, "0x%llx", static_cast<unsigned long long>(value));
  return text;
}

}  // namespace velkor::fv
