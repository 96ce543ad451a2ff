// Names of the SMBus operations.
#include "sim/model/SmbusOperationName.h"

#include <iterator>

#include "platform/Smbus2.h"

namespace velkor::sim {

std::optional<std::string_view> smbusOperationName(uint32_t operation) {
  // In EFI_SMBUS_OPERATION order.
  static constexpr std::string_view names[] = {"quick-read", "quick-write", "receive",  "send",
                                               "read",       "write",       "read-word", "write-word",
                                               "read-block", "write-block", "call",      "block-call"};
  static_assert(std::size(names) == EfiSmbusBWBRProcessCall + 1);
  if (operation >= std::size(names)) return std::nullopt;
  return names[operation];
}

}  // namespace velkor::sim
