// Writing and reading the companion's layouts field by field.
#include "realcore/WireField.h"

#include <stdexcept>
#include <string>

namespace velkor::realcore {

namespace {

// Keeps written records in step with the packed structures they mirror. The append functions first
// compare the bytes written since the record's start with the field's offset, and endRecord
// compares the final length, so a skipped, repeated or misplaced field throws logic_error. Reading
// needs no such order, since each field is found by its offset from the start.
void checkLanding(const formats::ByteWriter& out, std::size_t start, WireField field) {
  if (out.size() - start != field.offset) {
    throw std::logic_error(std::string(field.name) + " written at " + std::to_string(out.size() - start) +
                           ", not at its offset " + std::to_string(field.offset));
  }
}

}  // namespace

// The casts keep just the low bytes, so callers must pass a value that fits: 0x1FF in a one-byte
// field is stored as 0xFF.
void appendField(formats::ByteWriter& out, std::size_t start, WireField field, std::uint64_t value) {
  checkLanding(out, start, field);
  switch (field.width) {
    case 1: out.u8(static_cast<std::uint8_t>(value)); return;
    case 2: out.u16(static_cast<std::uint16_t>(value)); return;
    case 4: out.u32(static_cast<std::uint32_t>(value)); return;
    case 8: out.u64(value); return;
  }
  throw std::logic_error(std::string(field.name) + " is not a number field");
}

void appendFieldBytes(formats::ByteWriter& out, std::size_t start, WireField field, formats::ByteView bytes) {
  checkLanding(out, start, field);
  if (bytes.size() != field.width) {
    throw std::logic_error(std::string(field.name) + " takes " + std::to_string(field.width) + " bytes, not " +
                           std::to_string(bytes.size()));
  }
  out.append(bytes);
}

// Catches what the offset checks cannot, a missing last field, as no later append would notice it.
void endRecord(const formats::ByteWriter& out, std::size_t start, std::size_t size, const char* name) {
  if (out.size() - start != size) {
    throw std::logic_error(std::string(name) + " written as " + std::to_string(out.size() - start) +
                           " bytes, not " + std::to_string(size));
  }
}

std::uint64_t fieldAt(const formats::ByteReader& in, std::size_t start, WireField field) {
  const std::uint64_t at = start + field.offset;
  switch (field.width) {
    case 1: return in.u8(at, field.name);
    case 2: return in.u16(at, field.name);
    case 4: return in.u32(at, field.name);
    case 8: return in.u64(at, field.name);
  }
  // Reached for widths such as a GUID's 16 bytes, which belong to fieldBytesAt.
  throw std::logic_error(std::string(field.name) + " is not a number field");
}

formats::ByteView fieldBytesAt(const formats::ByteReader& in, std::size_t start, WireField field) {
  return in.bytes(start + field.offset, field.width, field.name);
}

}  // namespace velkor::realcore
