// Small hexadecimal texts for reports and trace lines.
#pragma once

#include <cstdint>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace velkor::sim {

// "0x0f": a byte as the reports show it.
inline std::string hexByte(unsigned value) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%02x", value);
  return text;
}

// "0x1f": a number in as few digits as it needs, or at least `digits`
// ("0x014c"), as messages show it.
inline std::string hexNumber(std::uint64_t value, int digits = 0) {
  char text[24];
  std::snprintf(text, sizeof text, "0x%0*llx", digits, static_cast<unsigned long long>(value));
  return text;
}

// "04 00 48": bytes [from, to) of `bytes`, two digits each, blank-separated.
inline std::string hexBytes(const std::vector<uint8_t>& bytes, size_t from, size_t to) {
  std::string out;
  for (size_t i = from; i < to && i < bytes.size(); ++i) {
    char byte[4];
    std::snprintf(byte, sizeof byte, "%02x", bytes[i]);
    if (!out.empty()) out += ' ';
    out += byte;
  }
  return out;
}

}  // namespace velkor::sim
