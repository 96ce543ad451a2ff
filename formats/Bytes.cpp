// Bounded little-endian reads and the writer of fixed-width fields.
#include "formats/Bytes.h"

#include <algorithm>

#include "formats/HexText.h"

namespace velkor::formats {


// Reads and writes little-endian fields byte by byte, so the host's byte order and alignment do
// not matter. The field reads of ByteReader go through require, which turns a range outside the
// data into a TruncatedError naming the field. ByteWriter appends to a buffer it owns, and its
// patch checks the range before it overwrites through storeLe, which checks nothing itself.
TruncatedError::TruncatedError(const std::string& what, std::uint64_t end, std::uint64_t size, const char* container)
    : FormatError("truncated: the " + what + " ends at " + hexNumber(end) + ", past the end of the " + hexNumber(size) +
                  "-byte " + container) {}

void ByteReader::require(std::uint64_t offset, std::uint64_t count, std::string_view what) const {
  if (!fits(offset, count)) {
    // The end is capped where the sum would wrap, or the message would show a small, misleading
    // offset.
    const std::uint64_t end = offset > UINT64_MAX - count ? UINT64_MAX : offset + count;
    throw TruncatedError(std::string(what), end, data_.size(), container_);
  }
}

std::uint64_t ByteReader::le(std::uint64_t offset, unsigned width, std::string_view what) const {
  require(offset, width, what);
  std::uint64_t value = 0;
  // Goes from the highest byte down: 34 12 gives 0x12, then 0x1234.
  for (unsigned i = width; i-- > 0;) value = value << 8 | data_[offset + i];
  return value;
}

// The result is a view, valid only as long as the data under the reader.
ByteView ByteReader::bytes(std::uint64_t offset, std::uint64_t count, std::string_view what) const {
  require(offset, count, what);
  return data_.subspan(offset, count);
}

ByteWriter& ByteWriter::le(std::uint64_t value, unsigned width) {
  for (unsigned i = 0; i < width; ++i) out_.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
  return *this;
}

ByteWriter& ByteWriter::append(ByteView bytes) {
  out_.insert(out_.end(), bytes.begin(), bytes.end());
  return *this;
}

ByteWriter& ByteWriter::fill(std::size_t count, std::uint8_t value) {
  out_.insert(out_.end(), count, value);
  return *this;
}

ByteWriter& ByteWriter::alignTo(std::size_t alignment, std::uint8_t value) {
  // At size 13 with alignment 8 this adds 3 bytes; at 16 it adds none.
  return fill(alignUp(out_.size(), alignment) - out_.size(), value);
}

void ByteWriter::patch(std::size_t offset, unsigned width, std::uint64_t value) {
  // Testing the offset first keeps the subtraction from wrapping. A patch never makes the buffer
  // longer.
  if (offset > out_.size() || out_.size() - offset < width) {
    throw FormatError("a field patched at " + hexNumber(offset) + " lies past the written " + hexNumber(out_.size()) +
                      " bytes");
  }
  storeLe(out_, offset, width, value);
}

void storeLe(std::span<std::uint8_t> data, std::size_t offset, unsigned width, std::uint64_t value) {
  for (unsigned i = 0; i < width; ++i) data[offset + i] = static_cast<std::uint8_t>(value >> (8 * i));
}

void storeBytes(std::span<std::uint8_t> data, std::size_t offset, ByteView bytes) {
  std::copy(bytes.begin(), bytes.end(), data.begin() + static_cast<std::ptrdiff_t>(offset));
}

// True for empty data.
bool allBytesAre(ByteView data, std::uint8_t value) {
  return std::all_of(data.begin(), data.end(), [value](std::uint8_t b) { return b == value; });
}

}  // namespace velkor::formats
