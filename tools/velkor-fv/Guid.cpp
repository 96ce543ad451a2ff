// GUID text in registry form, both ways.
#include "tools/velkor-fv/Guid.h"

#include <cstdio>

namespace velkor::fv {

namespace {

// Where each byte of the layout appears in the text, as a pair of digits.
constexpr std::array<int, 16> kTextPosition = {6, 4, 2, 0, 11, 9, 16, 14, 19, 21, 24, 26, 28, 30, 32, 34};

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

Guid Guid::at(ByteView data, std::size_t offset, const char* what) {
  readLe(data, offset, 16, what);
  Guid g;
  for (std::size_t i = 0; i < 16; ++i) g.bytes[i] = data[offset + i];
  return g;
}

std::optional<Guid> Guid::parse(std::string_view text) {
  if (text.size() == 38 && text.front() == '{' && text.back() == '}') text = text.substr(1, 36);
  if (text.size() != 36) return std::nullopt;
  for (std::size_t dash : {8, 13, 18, 23}) {
    if (text[dash] != '-') return std::nullopt;
  }
  Guid g;
  for (std::size_t i = 0; i < 16; ++i) {
    int high = hexValue(text[kTextPosition[i]]);
    int low = hexValue(text[kTextPosition[i] + 1]);
    if (high < 0 || low < 0) return std::nullopt;
    g.bytes[i] = static_cast<std::uint8_t>(high << 4 | low);
  }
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
