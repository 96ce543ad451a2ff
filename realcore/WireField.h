// A field of one of the companion's packed layouts (board-peim/BoardWire.h),
// with its offset and width taken from the struct itself, and the host's
// ways of writing and reading it through formats::ByteWriter/ByteReader.
#pragma once

#include <cstddef>
#include <cstdint>

#include "formats/Bytes.h"

namespace velkor::realcore {

struct WireField {
  std::size_t offset;  // within its record
  std::size_t width;
  const char* name;    // "VELKOR_WIRE_HEADER.BootMode", for messages
};

#define VELKOR_WIRE_FIELD(Type, Field) \
  ::velkor::realcore::WireField { offsetof(Type, Field), sizeof(Type::Field), #Type "." #Field }

// Appends a field of 1, 2, 4 or 8 bytes to the record that began at
// Start; a field that would not land at its own offset is a logic_error,
// so that writing in a different order than the layout cannot go unseen.
void appendField(formats::ByteWriter& out, std::size_t start, WireField field, std::uint64_t value);
// Appends a field of bytes, which must be exactly the field's width.
void appendFieldBytes(formats::ByteWriter& out, std::size_t start, WireField field, formats::ByteView bytes);
// Checks that the record that began at Start is Size bytes long.
void endRecord(const formats::ByteWriter& out, std::size_t start, std::size_t size, const char* name);

// The field of the record at Start; past the end of the data is a
// formats::TruncatedError naming the field.
std::uint64_t fieldAt(const formats::ByteReader& in, std::size_t start, WireField field);
formats::ByteView fieldBytesAt(const formats::ByteReader& in, std::size_t start, WireField field);

}  // namespace velkor::realcore
