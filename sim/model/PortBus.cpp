// The modelled port bus. The lower bank decodes index bits 6..0 (bit 7 is
// the NMI mask on real chipsets); the upper bank maps every index to bytes
// 0x80..0xff, so index 0xcf and 0x4f reach the same byte there.
#include "sim/model/PortBus.h"

#include "platform/RegisterAccess.h"

namespace velkor::sim {

namespace {

constexpr uint16_t kLowerData = CMOS_LOWER_INDEX_PORT + 1;
constexpr uint16_t kUpperData = CMOS_UPPER_INDEX_PORT + 1;

uint8_t lowerByte(uint8_t index) { return index & ~CMOS_UPPER_BANK_START; }
uint8_t upperByte(uint8_t index) { return index | CMOS_UPPER_BANK_START; }

}  // namespace

std::optional<uint8_t> PortBus::cmosByteAt(uint16_t port) const {
  if (port == kLowerData) return lowerByte(lowerIndex_);
  if (port == kUpperData) return upperByte(upperIndex_);
  return std::nullopt;
}

bool PortBus::write(uint16_t port, uint8_t value) {
  switch (port) {
    case CMOS_LOWER_INDEX_PORT:
      lowerIndex_ = value;
      return true;
    case kLowerData:
      cmos_[lowerByte(lowerIndex_)] = value;
      return true;
    case CMOS_UPPER_INDEX_PORT:
      upperIndex_ = value;
      return true;
    case kUpperData:
      cmos_[upperByte(upperIndex_)] = value;
      return true;
    case IO_DELAY_PORT:
      return true;
    default:
      return false;
  }
}

std::optional<uint8_t> PortBus::read(uint16_t port) {
  switch (port) {
    case kLowerData:
      return cmos_[lowerByte(lowerIndex_)];
    case kUpperData:
      return cmos_[upperByte(upperIndex_)];
    default:
      return std::nullopt;
  }
}

}  // namespace velkor::sim
