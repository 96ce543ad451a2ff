// The boot modes by name, for scenarios that say "BOOT_IN_RECOVERY_MODE"
// where they could say 0x20.
#pragma once

#include <optional>
#include <string_view>

#include "platform/Base.h"

namespace velkor::sim {

// The boot mode of that name, if it is one.
std::optional<EFI_BOOT_MODE> parseBootModeName(std::string_view name);

}  // namespace velkor::sim
