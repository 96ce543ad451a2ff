// The 8- and 16-bit sums behind the checksums of FFS files and volume
// headers: a checksum is the value that makes the sum of the data and
// itself zero.
#pragma once

#include <cstdint>

#include "formats/Bytes.h"

namespace velkor::formats {

// The 8-bit sum of the bytes.
std::uint8_t sum8(ByteView data);

// The 16-bit sum of the little-endian words of `data`; an odd last byte is
// not counted.
std::uint16_t sum16(ByteView data);

inline std::uint8_t checksum8(ByteView data) { return static_cast<std::uint8_t>(-sum8(data)); }
inline std::uint16_t checksum16(ByteView data) { return static_cast<std::uint16_t>(-sum16(data)); }

}  // namespace velkor::formats
