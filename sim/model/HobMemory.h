// The PEI core's HOB list: a handoff HOB, the HOBs created since, and the
// end-of-list HOB, in one block of memory that a front-end shows to the
// module (host memory natively, the same bytes mapped into the guest).
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/Base.h"

namespace velkor::sim {

struct HobView {
  unsigned index;   // HOB[n], the handoff HOB being HOB[0]
  uint32_t offset;  // within the HOB memory
  uint16_t type;
  uint16_t length;
};

// A HOB of the list with its bytes, as a report shows it.
struct HobRecord {
  unsigned index;
  uint16_t type;
  uint16_t length;
  std::vector<uint8_t> bytes;  // the whole HOB, header included, as far as it lies in the memory
};

// "GUID Extension", "Handoff", "End of HOB List" or "Other".
const char* hobTypeName(uint16_t type);

class HobMemory {
 public:
  // Page-sized and page-aligned, so that an emulator can map it as it is.
  static constexpr uint32_t kSize = 0x10000;

  HobMemory();
  // A copy has its own block; an assignment copies the bytes into this
  // one, which keeps its address, as an emulator may have mapped it.
  HobMemory(const HobMemory& other);
  HobMemory& operator=(const HobMemory& other);

  // Writes the handoff HOB and the end-of-list HOB; `base` is the address
  // at which the module sees the first byte.
  void reset(uint64_t base);

  // Appends a HOB with its generic header filled in; the body keeps the
  // fill pattern. Returns its offset, or nothing when it does not fit.
  std::optional<uint32_t> create(uint16_t type, uint16_t length);

  uint8_t* bytes() { return block_->bytes; }
  const uint8_t* bytes() const { return block_->bytes; }
  std::vector<HobView> hobs() const;
  // The HOB whose bytes hold `offset`.
  std::optional<HobView> hobAt(uint32_t offset) const;
  std::vector<HobRecord> records() const;
  // "HOB[1]: Type = 0x0004 (GUID Extension), Length = 0x0048, Name = ..."
  // followed by the data bytes in hex.
  std::vector<std::string> dump() const;

 private:
  struct alignas(4096) Block {
    uint8_t bytes[kSize];
  };
  void writeEndOfList(uint32_t offset);
  void updateHandoff();

  std::unique_ptr<Block> block_;
  uint64_t base_ = 0;
  uint32_t end_ = 0;  // offset of the end-of-list HOB
};

// What CreateHob leaves in a HOB's body before the caller writes it: a
// pattern, so that a byte the module forgot to write stands out.
inline constexpr uint8_t kHobFill = 0xA5;

}  // namespace velkor::sim
