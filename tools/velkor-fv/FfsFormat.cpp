// Names of FFS file types for listings.
#include "tools/velkor-fv/FfsFormat.h"

#include <array>

namespace velkor::fv::ffs {

// Turns a file type byte into a word for listings: values up to 0x0F index the table, the pad type
// has its own name, and others appear as numbers, such as "type 0x20".
std::string fileTypeName(std::uint8_t type) {
  static constexpr std::array<const char*, 0x10> kNames = {
      "all",    "raw",     "freeform",      "sec-core",          "pei-core", "dxe-core",
      "peim",   "driver",  "peim-driver",   "application",       "mm",       "fv-image",
      "mm-dxe", "mm-core", "mm-standalone", "mm-core-standalone"};
  if (type < kNames.size()) return kNames[type];
  if (type == kFileTypePad) return "pad";
  return "type " + hex(type);
}

}  // namespace velkor::fv::ffs
