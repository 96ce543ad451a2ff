// Little-endian byte buffers as the PI formats lay them out: appending and
// reading fixed-width fields, padding, and the 8- and 16-bit checksums.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace velkor::pack {

using Bytes = std::vector<std::uint8_t>;
using ByteView = std::span<const std::uint8_t>;

void appendU8(Bytes& out, std::uint8_t value);
void appendU16(Bytes& out, std::uint16_t value);
void appendU24(Bytes& out, std::uint32_t value);
void appendU32(Bytes& out, std::uint32_t value);
void appendU64(Bytes& out, std::uint64_t value);
void appendBytes(Bytes& out, ByteView bytes);

void storeU16(Bytes& out, std::size_t offset, std::uint16_t value);
void storeU32(Bytes& out, std::size_t offset, std::uint32_t value);
void storeU64(Bytes& out, std::size_t offset, std::uint64_t value);

// Reads a field; a field that runs past the end of the data is a PackError
// naming what was being read.
std::uint8_t readU8(ByteView data, std::size_t offset, const char* what);
std::uint16_t readU16(ByteView data, std::size_t offset, const char* what);
std::uint32_t readU24(ByteView data, std::size_t offset, const char* what);
std::uint32_t readU32(ByteView data, std::size_t offset, const char* what);

// Appends Fill until the size is a multiple of Alignment (a power of two).
void padTo(Bytes& out, std::size_t alignment, std::uint8_t fill);

// The byte that makes the 8-bit sum of Data and itself zero.
std::uint8_t checksum8(ByteView data);

// The word that makes the 16-bit sum of the words of Data (an even number
// of bytes) and itself zero.
std::uint16_t checksum16(ByteView data);

// "0x1f" style text for messages.
std::string hex(std::uint64_t value);

}  // namespace velkor::pack
