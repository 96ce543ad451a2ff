// The shared JSON values of the reports.
#include "sim/JsonValues.h"

#include "debug/StatusName.h"
#include "sim/Guid.h"

namespace velkor::sim {

nlohmann::ordered_json statusJson(EFI_STATUS status) {
  CHAR8 buffer[STATUS_NAME_SIZE];
  const CHAR8* name = StatusName(status, buffer);
  return {{"name", name ? nlohmann::ordered_json(name) : nlohmann::ordered_json(nullptr)}, {"value", status}};
}

nlohmann::ordered_json guidJson(const EFI_GUID& guid) {
  const auto name = knownGuidName(guid);
  return {{"name", name ? nlohmann::ordered_json(*name) : nlohmann::ordered_json(nullptr)}, {"value", guidText(guid)}};
}

std::string hexDigits(std::span<const uint8_t> bytes) {
  static constexpr char digits[] = "0123456789abcdef";
  std::string out;
  out.reserve(bytes.size() * 2);
  for (uint8_t b : bytes) {
    out += digits[b >> 4];
    out += digits[b & 0xF];
  }
  return out;
}

}  // namespace velkor::sim
