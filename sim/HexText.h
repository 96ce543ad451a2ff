// Small hexadecimal texts for reports and trace lines.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

namespace velkor::sim {

// "0x0f": a byte as the reports show it.
inline std::string hexByte(unsigned value) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%02x", value);
  return text;
}

// "0x1f": a number in as few digits as it needs, as messages show it.
inline std::string hexNumber(std::uint64_t value) {
  char text[24];
  std::snprintf(text, sizeof text, "0x%llx", static_cast<unsigned long long>(value));
  return text;
}

}  // namespace velkor::sim
