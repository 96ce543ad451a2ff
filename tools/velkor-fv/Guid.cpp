// GUIDs read from volume data and written in registry form.
#include "tools/velkor-fv/Guid.h"

#include <cstdio>

namespace velkor::fv {

namespace {

// Where each byte of the layout appears in the text, as a pair of digits.
constexpr std::array<int, 16> kTextPosition = {6, 4, 2, 0, 11, 9, 16, 14, 19, 21, 24, 26, 28, 30, 32, 34};

}  // namespace

Guid Guid::at(ByteView data, std::size_t offset, const char* what) {
  Guid g;
  requireBytes(data, offset, g.bytes.size(), what);
  for (std::size_t i = 0; i < 16; ++i) g.bytes[i] = data[offset + i];
  return g;
}

std::string Guid::text() const {
  std::string out(36, '-');
  for (std::size_t i = 0; i < 16; ++i) {
    char pair[3];
    std::snprintf(pair, sizeof pair, "%02X", bytes[i]);
    out[kTextPosition[i]] = pair[0];
    out[kTextPosition[i] + 1] = pair[1];
  }
  return out;
}

}  // namespace velkor::fv
