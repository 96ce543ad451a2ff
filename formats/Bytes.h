// Little-endian byte data as the PI formats lay it out: a bounded reader
// whose every field read names what it reads, and a writer of fixed-width
// fields with padding, alignment and patching at an offset.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "formats/FormatError.h"

namespace velkor::formats {

using Bytes = std::vector<std::uint8_t>;
using ByteView = std::span<const std::uint8_t>;

// The one error of a read past the end of the data:
// "truncated: the PE signature ends at 0x44, past the end of the 0x40-byte file".
struct TruncatedError : FormatError {
  TruncatedError(const std::string& what, std::uint64_t end, std::uint64_t size, const char* container);
};

class ByteReader {
 public:
  // `container` names the data in messages ("file", "section", ...).
  explicit ByteReader(ByteView data, const char* container = "file") : data_(data), container_(container) {}

  std::size_t size() const { return data_.size(); }
  ByteView data() const { return data_; }

  // Checks that `count` bytes from `offset` lie inside the data.
  // `what` is a view, so that the reads of a scan build no strings.
  void require(std::uint64_t offset, std::uint64_t count, std::string_view what) const;
  bool fits(std::uint64_t offset, std::uint64_t count) const {
    return offset <= data_.size() && count <= data_.size() - offset;
  }

  std::uint8_t u8(std::uint64_t offset, std::string_view what) const { return static_cast<std::uint8_t>(le(offset, 1, what)); }
  std::uint16_t u16(std::uint64_t offset, std::string_view what) const { return static_cast<std::uint16_t>(le(offset, 2, what)); }
  std::uint32_t u24(std::uint64_t offset, std::string_view what) const { return static_cast<std::uint32_t>(le(offset, 3, what)); }
  std::uint32_t u32(std::uint64_t offset, std::string_view what) const { return static_cast<std::uint32_t>(le(offset, 4, what)); }
  std::uint64_t u64(std::uint64_t offset, std::string_view what) const { return le(offset, 8, what); }
  ByteView bytes(std::uint64_t offset, std::uint64_t count, std::string_view what) const;

 private:
  std::uint64_t le(std::uint64_t offset, unsigned width, std::string_view what) const;

  ByteView data_;
  const char* container_;
};

class ByteWriter {
 public:
  ByteWriter() = default;
  explicit ByteWriter(Bytes start) : out_(std::move(start)) {}

  std::size_t size() const { return out_.size(); }
  const Bytes& bytes() const { return out_; }
  Bytes take() { return std::move(out_); }

  ByteWriter& u8(std::uint8_t value) { return le(value, 1); }
  ByteWriter& u16(std::uint16_t value) { return le(value, 2); }
  ByteWriter& u24(std::uint32_t value) { return le(value, 3); }
  ByteWriter& u32(std::uint32_t value) { return le(value, 4); }
  ByteWriter& u64(std::uint64_t value) { return le(value, 8); }
  ByteWriter& append(ByteView bytes);
  ByteWriter& fill(std::size_t count, std::uint8_t value);
  // Appends `fill` until the size is a multiple of `alignment`, a power of two.
  ByteWriter& alignTo(std::size_t alignment, std::uint8_t fill);

  // Overwrites a field written earlier.
  void patch(std::size_t offset, unsigned width, std::uint64_t value);

 private:
  ByteWriter& le(std::uint64_t value, unsigned width);

  Bytes out_;
};

// Stores `value` as a little-endian field of `width` bytes at `offset`,
// which the caller has checked lies inside `data`.
void storeLe(std::span<std::uint8_t> data, std::size_t offset, unsigned width, std::uint64_t value);

// Copies `bytes` into `data` at `offset`, which the caller has checked
// leaves room for them.
void storeBytes(std::span<std::uint8_t> data, std::size_t offset, ByteView bytes);

constexpr bool isPowerOfTwo(std::uint64_t value) { return value != 0 && (value & (value - 1)) == 0; }

// `value` rounded up to a multiple of `alignment`, a power of two.
constexpr std::uint64_t alignUp(std::uint64_t value, std::uint64_t alignment) {
  return (value + alignment - 1) & ~(alignment - 1);
}

// True when every byte is `value`.
bool allBytesAre(ByteView data, std::uint8_t value);

}  // namespace velkor::formats
