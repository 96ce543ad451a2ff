// EFI_GUID helpers for host code.
#include "sim/Guid.h"

#include <utility>

#include "module/VelkorGuids.h"

namespace velkor::sim {

// Converts between EFI_GUID values and text, with the names in mVelkorGuidNames taking precedence
// over the registry form, so what guidName prints guidOfName can read back.
std::string guidText(const EFI_GUID& guid) { return formats::fromEfiGuid(guid).text(formats::LetterCase::Lower); }

std::optional<EFI_GUID> parseGuid(std::string_view text) {
  const std::optional<formats::Guid> guid = formats::parseGuid(text);
  if (!guid) return std::nullopt;
  return formats::toEfiGuid(*guid);
}

namespace {

const std::pair<const EFI_GUID*, std::string_view> kKnownGuids[] = {
    {&VelkorTriggerPpiGuid, "VelkorTriggerPpiGuid"},
    {&gEfiPeiReadOnlyVariable2PpiGuid, "EFI_PEI_READ_ONLY_VARIABLE2_PPI_GUID"},
    {&gEfiPeiSmbus2PpiGuid, "EFI_PEI_SMBUS2_PPI_GUID"},
    {&CounterVariableGuid, "CounterVariableGuid"},
    {&SetupVariableGuid, "SetupVariableGuid"},
    {&VelkorHobGuid, "VelkorHobGuid"},
};

}  // namespace

std::optional<std::string_view> knownGuidName(const EFI_GUID& guid) {
  for (const auto& [known, name] : kKnownGuids) {
    if (sameGuid(*known, guid)) return name;
  }
  return std::nullopt;
}

std::optional<EFI_GUID> guidOfName(std::string_view text) {
  for (const auto& [known, name] : kKnownGuids) {
    if (name == text) return *known;
  }
  return parseGuid(text);
}

std::string guidName(const EFI_GUID& guid) {
  const auto name = knownGuidName(guid);
  return name ? std::string(*name) : guidText(guid);
}

}  // namespace velkor::sim
