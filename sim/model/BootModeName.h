// The boot modes by name, for scenarios that say "BOOT_IN_RECOVERY_MODE"
// where they could say 0x20.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Base.h"

namespace velkor::sim {

// The boot mode of that name, if it is one.
std::optional<EFI_BOOT_MODE> parseBootModeName(std::string_view name);

// Every name parseBootModeName takes, for "did you mean".
std::vector<std::string> bootModeNames();

}  // namespace velkor::sim
