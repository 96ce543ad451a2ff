// Small hexadecimal texts for reports and trace lines.
#pragma once

#include <cstdio>
#include <string>

namespace velkor::sim {

// "0x0f": a byte as the reports show it.
inline std::string hexByte(unsigned value) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%02x", value);
  return text;
}

}  // namespace velkor::sim
