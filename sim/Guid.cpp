// EFI_GUID helpers for host code.
#include "sim/Guid.h"

#include <array>
#include <cstdio>
#include <cstring>
#include <utility>

#include "module/VelkorGuids.h"

namespace velkor::sim {

bool sameGuid(const EFI_GUID& a, const EFI_GUID& b) { return std::memcmp(&a, &b, sizeof(EFI_GUID)) == 0; }

std::string guidText(const EFI_GUID& g) {
  std::array<char, 37> text{};
  std::snprintf(text.data(), text.size(), "%08x-%04x-%04x-%02x%02x-%02x%02x%02x%02x%02x%02x", g.Data1, g.Data2,
                g.Data3, g.Data4[0], g.Data4[1], g.Data4[2], g.Data4[3], g.Data4[4], g.Data4[5], g.Data4[6],
                g.Data4[7]);
  return text.data();
}

namespace {

std::optional<unsigned> hexDigit(char c) {
  if (c >= '0' && c <= '9') return static_cast<unsigned>(c - '0');
  if (c >= 'a' && c <= 'f') return static_cast<unsigned>(c - 'a' + 10);
  if (c >= 'A' && c <= 'F') return static_cast<unsigned>(c - 'A' + 10);
  return std::nullopt;
}

}  // namespace

std::optional<EFI_GUID> parseGuid(std::string_view text) {
  if (text.size() == 38 && text.front() == '{' && text.back() == '}') text = text.substr(1, 36);
  if (text.size() != 36) return std::nullopt;
  std::array<unsigned char, 16> bytes{};
  size_t at = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    if (i == 8 || i == 13 || i == 18 || i == 23) {
      if (text[i] != '-') return std::nullopt;
      continue;
    }
    auto hi = hexDigit(text[i]);
    auto lo = i + 1 < text.size() ? hexDigit(text[i + 1]) : std::nullopt;
    if (!hi || !lo) return std::nullopt;
    bytes[at++] = static_cast<unsigned char>(*hi << 4 | *lo);
    ++i;
  }
  EFI_GUID g{};
  g.Data1 = static_cast<UINT32>(bytes[0]) << 24 | static_cast<UINT32>(bytes[1]) << 16 |
            static_cast<UINT32>(bytes[2]) << 8 | bytes[3];
  g.Data2 = static_cast<UINT16>(bytes[4] << 8 | bytes[5]);
  g.Data3 = static_cast<UINT16>(bytes[6] << 8 | bytes[7]);
  std::memcpy(g.Data4, &bytes[8], 8);
  return g;
}

std::optional<std::string_view> knownGuidName(const EFI_GUID& guid) {
  static const std::pair<const EFI_GUID*, std::string_view> known[] = {
      {&VelkorTriggerPpiGuid, "VelkorTriggerPpiGuid"},
      {&gEfiPeiReadOnlyVariable2PpiGuid, "EFI_PEI_READ_ONLY_VARIABLE2_PPI_GUID"},
      {&gEfiPeiSmbus2PpiGuid, "EFI_PEI_SMBUS2_PPI_GUID"},
      {&CounterVariableGuid, "CounterVariableGuid"},
      {&SetupVariableGuid, "SetupVariableGuid"},
      {&VelkorHobGuid, "VelkorHobGuid"},
  };
  for (const auto& [known_guid, name] : known) {
    if (sameGuid(*known_guid, guid)) return name;
  }
  return std::nullopt;
}

std::string guidName(const EFI_GUID& guid) {
  const auto name = knownGuidName(guid);
  return name ? std::string(*name) : guidText(guid);
}

}  // namespace velkor::sim
