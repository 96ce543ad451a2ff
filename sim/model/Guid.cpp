// EFI_GUID helpers for host code.
#include "sim/model/Guid.h"

#include "module/GuidNames.h"

namespace velkor::sim {

// Converts GUIDs to and from text through the formats library. guidName and guidOfName try the
// table of known names first and fall back to the GUID text, so what one gives the other can read.
std::string guidText(const EFI_GUID& guid) { return formats::fromEfiGuid(guid).text(formats::LetterCase::Lower); }

std::optional<EFI_GUID> parseGuid(std::string_view text) {
  const std::optional<formats::Guid> guid = formats::parseGuid(text);
  if (!guid) return std::nullopt;
  return formats::toEfiGuid(*guid);
}

std::optional<std::string_view> knownGuidName(const EFI_GUID& guid) {
  for (const VELKOR_GUID_NAME& known : mVelkorGuidNames) {
    if (sameGuid(*known.Guid, guid)) return known.Name;
  }
  return std::nullopt;
}

std::optional<EFI_GUID> guidOfName(std::string_view text) {
  for (const VELKOR_GUID_NAME& known : mVelkorGuidNames) {
    // Names must match in case, unlike the hex digits of a GUID.
    if (known.Name == text) return *known.Guid;
  }
  return parseGuid(text);
}

std::string guidName(const EFI_GUID& guid) {
  const auto name = knownGuidName(guid);
  return name ? std::string(*name) : guidText(guid);
}

}  // namespace velkor::sim
