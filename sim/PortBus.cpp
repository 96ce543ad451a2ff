// The modelled port bus. The lower bank decodes index bits 6..0 (bit 7 is
// the NMI mask on real chipsets); the upper bank maps every index to bytes
// 0x80..0xff, so index 0xcf and 0x4f reach the same byte there.
#include "sim/PortBus.h"

namespace velkor::sim {

namespace {

uint8_t lowerByte(uint8_t index) { return index & 0x7F; }
uint8_t upperByte(uint8_t index) { return index | 0x80; }

}  // namespace

bool PortBus::write(uint16_t port, uint8_t value) {
  switch (port) {
    case 0x70:
      lowerIndex_ = value;
      return true;
    case 0x71:
      cmos_[lowerByte(lowerIndex_)] = value;
      return true;
    case 0x72:
      upperIndex_ = value;
      return true;
    case 0x73:
      cmos_[upperByte(upperIndex_)] = value;
      return true;
    case 0xEB:
      return true;
    default:
      return false;
  }
}

std::optional<uint8_t> PortBus::read(uint16_t port) {
  switch (port) {
    case 0x71:
      return cmos_[lowerByte(lowerIndex_)];
    case 0x73:
      return cmos_[upperByte(upperIndex_)];
    default:
      return std::nullopt;
  }
}

}  // namespace velkor::sim
