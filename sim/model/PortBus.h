// The I/O ports the module may touch: a 256-byte CMOS behind 0x70/0x71
// (lower bank) and 0x72/0x73 (upper bank), and the 0xEB delay port.
#pragma once

#include <array>
#include <cstdint>
#include <optional>

namespace velkor::sim {

class PortBus {
 public:
  // The CMOS bytes from now on, both index registers 0.
  void load(const std::array<uint8_t, 256>& cmos) {
    cmos_ = cmos;
    lowerIndex_ = 0;
    upperIndex_ = 0;
  }

  // False for a port that nothing decodes (the caller reports it).
  bool write(uint16_t port, uint8_t value);
  std::optional<uint8_t> read(uint16_t port);

  const std::array<uint8_t, 256>& cmos() const { return cmos_; }
  void setCmos(uint8_t index, uint8_t value) { cmos_[index] = value; }
  // The CMOS byte that an access to `port` reaches now, for a data port.
  std::optional<uint8_t> cmosByteAt(uint16_t port) const;

 private:
  std::array<uint8_t, 256> cmos_{};
  uint8_t lowerIndex_ = 0;
  uint8_t upperIndex_ = 0;
};

}  // namespace velkor::sim
