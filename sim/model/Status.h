// EFI_STATUS names for host code, from the module's own name table, so the
// board model, the CLI and the module never disagree on a name.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Base.h"

namespace velkor::sim {

// "EFI_NOT_FOUND", or "0x8000abcd" for a code without a name.
std::string statusText(EFI_STATUS status);

// Parses a status name ("EFI_DEVICE_ERROR") or a number ("0x80000007").
std::optional<EFI_STATUS> parseStatus(std::string_view text);

// Every status name parseStatus takes, for "did you mean".
std::vector<std::string> statusNames();

}  // namespace velkor::sim
