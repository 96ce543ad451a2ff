// EFI_GUID for the board model: comparison, parsing, and the names of the
// GUIDs this project knows. The formats library holds the GUID text.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "formats/Guid.h"
#include "platform/Base.h"

namespace velkor::sim {

using formats::sameGuid;

// "9ca93627-b65b-4324-a202-c0b461764543", as the reports show GUIDs.
std::string guidText(const EFI_GUID& guid);

// Accepts the registry form, with or without braces, in either case.
std::optional<EFI_GUID> parseGuid(std::string_view text);

// The symbolic name of a GUID this project knows (e.g. "VelkorTriggerPpiGuid").
std::optional<std::string_view> knownGuidName(const EFI_GUID& guid);

// Its symbolic name if it is known, otherwise its registry form.
std::string guidName(const EFI_GUID& guid);

// The GUID that guidName gives as `text`.
std::optional<EFI_GUID> guidOfName(std::string_view text);

}  // namespace velkor::sim
