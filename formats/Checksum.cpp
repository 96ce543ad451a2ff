// The 8- and 16-bit sums.
#include "formats/Checksum.h"

namespace velkor::formats {

// Adds bytes modulo 256 or little-endian words modulo 65536, for checksum8 and checksum16 in the
// header to negate.
std::uint8_t sum8(ByteView data) {
  std::uint8_t sum = 0;
  for (std::uint8_t b : data) sum = static_cast<std::uint8_t>(sum + b);
  return sum;
}

std::uint16_t sum16(ByteView data) {
  std::uint16_t sum = 0;
  for (std::size_t i = 0; i + 1 < data.size(); i += 2) {
    sum = static_cast<std::uint16_t>(sum + (data[i] | data[i + 1] << 8));
  }
  return sum;
}

}  // namespace velkor::formats
