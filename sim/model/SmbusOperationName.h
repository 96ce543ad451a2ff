// The short names of the SMBus operations, as the trace shows them.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace velkor::sim {

// "read", "write", "quick-read", ...; nothing for a value that is no
// EFI_SMBUS_OPERATION.
std::optional<std::string_view> smbusOperationName(uint32_t operation);

}  // namespace velkor::sim
