// Little-endian field access, padding and checksums.
#include "tools/pack/Bytes.h"

#include <cstdio>

#include "tools/pack/PackError.h"

namespace velkor::pack {

namespace {

// Converts between integers and little-endian bytes through three helpers that take the field
// width, with the fixed-width functions as thin wrappers around them. Appending grows the buffer,
// storing overwrites bytes that must already exist, and reading checks the range first and throws
// a PackError. The checksums return the value that brings the sum to zero, so the checksum field
// itself must count as zero while they run.
void appendLittleEndian(Bytes& out, std::uint64_t value, int width) {
  for (int i = 0; i < width; ++i) out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

void storeLittleEndian(Bytes& out, std::size_t offset, std::uint64_t value, int width) {
  // at() throws std::out_of_range for a field past the end, after the bytes that did fit have been
  // written.
  for (int i = 0; i < width; ++i) out.at(offset + i) = static_cast<std::uint8_t>(value >> (8 * i));
}

std::uint64_t readLittleEndian(ByteView data, std::size_t offset, int width, const char* what) {
  // Testing the offset first keeps the subtraction from wrapping. With 10 bytes, a 2-byte field at
  // offset 9 leaves 1 and is refused.
  if (offset > data.size() || data.size() - offset < static_cast<std::size_t>(width)) {
    throw PackError(std::string(what) + " at offset " + hex(offset) + " lies past the end of the data (" +
                    std::to_string(data.size()) + " bytes)");
  }
  std::uint64_t value = 0;
  // Widened before the shift so that high bytes are not shifted as an int; bytes 34 12 give
  // 0x1234.
  for (int i = 0; i < width; ++i) value |= static_cast<std::uint64_t>(data[offset + i]) << (8 * i);
  return value;
}

}  // namespace

void appendU8(Bytes& out, std::uint8_t value) { out.push_back(value); }
void appendU16(Bytes& out, std::uint16_t value) { appendLittleEndian(out, value, 2); }
// Bits above the 24th are dropped: 0x01020304 is stored as 04 03 02.
void appendU24(Bytes& out, std::uint32_t value) { appendLittleEndian(out, value, 3); }
void appendU32(Bytes& out, std::uint32_t value) { appendLittleEndian(out, value, 4); }
void appendU64(Bytes& out, std::uint64_t value) { appendLittleEndian(out, value, 8); }
void appendBytes(Bytes& out, ByteView bytes) { out.insert(out.end(), bytes.begin(), bytes.end()); }

void storeU16(Bytes& out, std::size_t offset, std::uint16_t value) { storeLittleEndian(out, offset, value, 2); }
void storeU32(Bytes& out, std::size_t offset, std::uint32_t value) { storeLittleEndian(out, offset, value, 4); }
void storeU64(Bytes& out, std::size_t offset, std::uint64_t value) { storeLittleEndian(out, offset, value, 8); }

std::uint8_t readU8(ByteView data, std::size_t offset, const char* what) {
  return static_cast<std::uint8_t>(readLittleEndian(data, offset, 1, what));
}
std::uint16_t readU16(ByteView data, std::size_t offset, const char* what) {
  return static_cast<std::uint16_t>(readLittleEndian(data, offset, 2, what));
}
std::uint32_t readU24(ByteView data, std::size_t offset, const char* what) {
  return static_cast<std::uint32_t>(readLittleEndian(data, offset, 3, what));
}
std::uint32_t readU32(ByteView data, std::size_t offset, const char* what) {
  return static_cast<std::uint32_t>(readLittleEndian(data, offset, 4, what));
}

void padTo(Bytes& out, std::size_t alignment, std::uint8_t fill) {
  while (out.size() % alignment != 0) out.push_back(fill);
}

std::uint8_t checksum8(ByteView data) {
  std::uint8_t sum = 0;
  for (std::uint8_t byte : data) sum = static_cast<std::uint8_t>(sum + byte);
  // A sum of 0xF0 gives 0x10; a sum of 0 gives 0x100, which the cast turns into 0.
  return static_cast<std::uint8_t>(0x100 - sum);
}

std::uint16_t checksum16(ByteView data) {
  std::uint16_t sum = 0;
  for (std::size_t i = 0; i + 1 < data.size(); i += 2) {
    sum = static_cast<std::uint16_t>(sum + (data[i] | (data[i + 1] << 8)));
  }
  return static_cast<std::uint16_t>(0x10000 - sum);
}

std::string hex(std::uint64_t value) {
  // Large enough for "0x", sixteen digits and the terminating NUL, 19 characters.
  char text[24];
  std::snprintf(text, sizeof(text), "0x%llx", static_cast<unsigned long long>(value));
  return text;
}

}  // namespace velkor::pack
