// The modelled HOB list.
#include "sim/model/HobMemory.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "platform/Hob.h"
#include "sim/model/Guid.h"

namespace velkor::sim {

namespace {

// Keeps the HOB list as bytes in one fixed block, laid out as the module reads it. reset writes
// the handoff HOB and the end marker; create puts a new HOB where the marker was and writes the
// marker again behind it. The reading methods walk the bytes afresh through hobs, so they also
// show what the module changed and must cope with lengths it wrote.
constexpr uint32_t kHandoffLength = 56;  // EFI_HOB_HANDOFF_INFO_TABLE
constexpr uint32_t kHeaderLength = sizeof(EFI_HOB_GENERIC_HEADER);

template <typename T>
void put(uint8_t* at, T value) {
  // Copying bytes works at any alignment and avoids reading the block through a pointer of another
  // type.
  std::memcpy(at, &value, sizeof value);
}

template <typename T>
T get(const uint8_t* at) {
  T value;
  std::memcpy(&value, at, sizeof value);
  return value;
}

void writeHeader(uint8_t* at, uint16_t type, uint16_t length) {
  put<uint16_t>(at, type);
  put<uint16_t>(at + 2, length);
  put<uint32_t>(at + 4, 0);
}

}  // namespace

const char* hobTypeName(uint16_t type) {
  switch (type) {
    case EFI_HOB_TYPE_HANDOFF:
      return "Handoff";
    case EFI_HOB_TYPE_GUID_EXTENSION:
      return "GUID Extension";
    case EFI_HOB_TYPE_END_OF_HOB_LIST:
      return "End of HOB List";
    default:
      return "Other";
  }
}

// The block is allocated uninitialised; reset fills every byte of it.
HobMemory::HobMemory() : block_(std::make_unique_for_overwrite<Block>()) { reset(0); }

HobMemory::HobMemory(const HobMemory& other) : block_(std::make_unique_for_overwrite<Block>()) { *this = other; }

HobMemory& HobMemory::operator=(const HobMemory& other) {
  // memcpy must not be given overlapping ranges, so self-assignment stops here.
  if (this == &other) return *this;
  std::memcpy(block_->bytes, other.block_->bytes, kSize);
  // The base comes along with the bytes, because the handoff HOB among them holds addresses worked
  // out from it.
  base_ = other.base_;
  end_ = other.end_;
  return *this;
}

void HobMemory::reset(uint64_t base) {
  // Set before the end marker is written, since that step stores addresses based on it.
  base_ = base;
  std::memset(block_->bytes, kHobFill, kSize);
  writeHeader(block_->bytes, EFI_HOB_TYPE_HANDOFF, kHandoffLength);
  put<uint32_t>(block_->bytes + 8, 0x0009);  // PHIT version
  put<uint32_t>(block_->bytes + 12, 0);      // boot mode
  writeEndOfList(kHandoffLength);
}

void HobMemory::writeEndOfList(uint32_t offset) {
  end_ = offset;
  writeHeader(block_->bytes + offset, EFI_HOB_TYPE_END_OF_HOB_LIST, kHeaderLength);
  updateHandoff();
}

// The handoff HOB's memory fields: top, bottom, free top, free bottom and
// the end of the list, as the module would see them.
void HobMemory::updateHandoff() {
  uint8_t* phit = block_->bytes;
  put<uint64_t>(phit + 16, base_ + kSize);
  put<uint64_t>(phit + 24, base_);
  put<uint64_t>(phit + 32, base_ + kSize);
  // With base 0x100000 and only the handoff HOB present, end_ is 56: free memory starts at
  // 0x100040, just past the 8-byte end marker at 0x100038.
  put<uint64_t>(phit + 40, base_ + end_ + kHeaderLength);
  put<uint64_t>(phit + 48, base_ + end_);
}

std::optional<uint32_t> HobMemory::create(uint16_t type, uint16_t length) {
  // Lengths round up to a multiple of 8, so 0x41 becomes 0x48. The sum is done in 32 bits: 0xFFFF
  // rounds to 0x10000, which the next line refuses, instead of wrapping to 0.
  uint32_t rounded = (static_cast<uint32_t>(length) + 7u) & ~7u;
  // Room for the end marker is part of the check, so right after reset the largest HOB that fits
  // is 0xFFC0 bytes.
  if (length < kHeaderLength || rounded > 0xFFFF || end_ + rounded + kHeaderLength > kSize) return std::nullopt;
  uint32_t offset = end_;
  std::memset(block_->bytes + offset, kHobFill, rounded);
  writeHeader(block_->bytes + offset, type, static_cast<uint16_t>(rounded));
  writeEndOfList(offset + rounded);
  return offset;
}

std::vector<HobView> HobMemory::hobs() const {
  std::vector<HobView> out;
  uint32_t offset = 0;
  for (unsigned index = 0; offset + kHeaderLength <= kSize; ++index) {
    HobView view{index, offset, get<uint16_t>(bytes() + offset), get<uint16_t>(bytes() + offset + 2)};
    // A length below the header's ends the walk; a length of 0 would otherwise keep it on the same
    // HOB for ever.
    if (view.type == EFI_HOB_TYPE_END_OF_HOB_LIST || view.length < kHeaderLength) break;
    out.push_back(view);
    offset += view.length;
  }
  return out;
}

std::optional<HobView> HobMemory::hobAt(uint32_t offset) const {
  for (const HobView& hob : hobs()) {
    // The end marker and the free space behind it belong to no HOB, so offsets there normally give
    // nothing.
    if (offset >= hob.offset && offset < hob.offset + hob.length) return hob;
  }
  return std::nullopt;
}

std::vector<HobRecord> HobMemory::records() const {
  std::vector<HobRecord> out;
  for (const HobView& hob : hobs()) {
    // The module may have written a length that runs past the memory.
    const uint8_t* at = bytes() + hob.offset;
    // The subtraction cannot wrap, because hobs returns only HOBs whose header lies within the
    // memory.
    const uint32_t shown = std::min<uint32_t>(hob.length, kSize - hob.offset);
    out.push_back({hob.index, hob.type, hob.length, {at, at + shown}});
  }
  return out;
}

std::vector<std::string> HobMemory::dump() const {
  std::vector<std::string> lines;
  char line[160];
  for (const HobView& hob : hobs()) {
    std::snprintf(line, sizeof line, "HOB[%u]: Type = 0x%04x (%s), Length = 0x%04x", hob.index, hob.type,
                  hobTypeName(hob.type), hob.length);
    std::string text = line;
    // The bytes of the HOB that lie in the memory: the module may have
    // written a length that runs past it.
    const uint32_t shown = std::min<uint32_t>(hob.length, kSize - hob.offset);
    // The name is read only if the whole GUID header is in memory; a shorter HOB gets just its
    // summary line.
    if (hob.type == EFI_HOB_TYPE_GUID_EXTENSION && shown >= sizeof(EFI_HOB_GUID_TYPE)) {
      text += ", Name = " + guidName(get<EFI_GUID>(bytes() + hob.offset + 8));
      lines.push_back(text);
      // Rows hold 16 bytes and are labelled from the start of the data, not of the HOB: a length
      // of 0x48 leaves 48 data bytes, in rows 00, 10 and 20.
      for (uint32_t at = sizeof(EFI_HOB_GUID_TYPE); at < shown; at += 16) {
        std::string row;
        std::snprintf(line, sizeof line, "  data %02x:", at - static_cast<uint32_t>(sizeof(EFI_HOB_GUID_TYPE)));
        row = line;
        for (uint32_t i = at; i < at + 16 && i < shown; ++i) {
          std::snprintf(line, sizeof line, " %02x", bytes()[hob.offset + i]);
          row += line;
        }
        lines.push_back(row);
      }
    } else {
      lines.push_back(text);
    }
  }
  return lines;
}

}  // namespace velkor::sim
