// GUIDs as firmware volumes store them: 16 bytes in EFI_GUID layout
// (Data1..Data3 little-endian, then the eight bytes of Data4).
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "tools/velkor-fv/Bytes.h"

namespace velkor::fv {

struct Guid {
  std::array<std::uint8_t, 16> bytes{};

  // The 16 bytes at Offset; an FvError naming What if they run past Data.
  static Guid at(ByteView data, std::size_t offset, const char* what);
  // "EE4E5898-3914-4259-9D6E-DC7BD79403CF", the form UEFI tools print.
  std::string text() const;

  friend bool operator==(const Guid&, const Guid&) = default;
};

constexpr Guid makeGuid(std::uint32_t data1, std::uint16_t data2, std::uint16_t data3,
                        std::array<std::uint8_t, 8> data4) {
  Guid g;
  for (int i = 0; i < 4; ++i) g.bytes[i] = static_cast<std::uint8_t>(data1 >> (8 * i));
  for (int i = 0; i < 2; ++i) g.bytes[4 + i] = static_cast<std::uint8_t>(data2 >> (8 * i));
  for (int i = 0; i < 2; ++i) g.bytes[6 + i] = static_cast<std::uint8_t>(data3 >> (8 * i));
  for (int i = 0; i < 8; ++i) g.bytes[8 + i] = data4[i];
  return g;
}

}  // namespace velkor::fv
