// Byte buffers as the firmware-volume formats lay them out: little-endian
// fields, power-of-two alignment, and the 8- and 16-bit sums behind their
// checksums.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace velkor::fv {

using Bytes = std::vector<std::uint8_t>;
using ByteView = std::span<const std::uint8_t>;

// Checks that Count bytes from Offset lie within Data; otherwise an FvError
// naming What.
void requireBytes(ByteView data, std::size_t offset, std::size_t count, const char* what);

// Reads a little-endian field of Width bytes (1 to 8) at Offset. A field
// that runs past the end of Data is an FvError naming What.
std::uint64_t readLe(ByteView data, std::size_t offset, std::size_t width, const char* what);

inline std::uint8_t read8(ByteView data, std::size_t offset, const char* what) {
  return static_cast<std::uint8_t>(readLe(data, offset, 1, what));
}
inline std::uint16_t read16(ByteView data, std::size_t offset, const char* what) {
  return static_cast<std::uint16_t>(readLe(data, offset, 2, what));
}
inline std::uint32_t read24(ByteView data, std::size_t offset, const char* what) {
  return static_cast<std::uint32_t>(readLe(data, offset, 3, what));
}
inline std::uint32_t read32(ByteView data, std::size_t offset, const char* what) {
  return static_cast<std::uint32_t>(readLe(data, offset, 4, what));
}
inline std::uint64_t read64(ByteView data, std::size_t offset, const char* what) {
  return readLe(data, offset, 8, what);
}

// Stores Value as a little-endian field of Width bytes at Offset, which
// the caller has checked lies inside Data.
void writeLe(std::span<std::uint8_t> data, std::size_t offset, std::size_t width, std::uint64_t value);

// Value rounded up to a multiple of Alignment, a power of two.
constexpr std::size_t alignUp(std::size_t value, std::size_t alignment) {
  return (value + alignment - 1) & ~(alignment - 1);
}

// The 8-bit sum of the bytes.
std::uint8_t sum8(ByteView data);

// The 16-bit sum of the little-endian words of Data (an even number of bytes).
std::uint16_t sum16(ByteView data);

// True when every byte is Value.
bool allBytesAre(ByteView data, std::uint8_t value);

// "0x1f" style text for messages and listings.
std::string hex(std::uint64_t value);

}  // namespace velkor::fv
