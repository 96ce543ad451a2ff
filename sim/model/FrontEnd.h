// What the board needs from whatever runs the module: calling its entry
// point and its notifications, and the addresses at which the module sees
// the board's PPIs and HOB memory. The native module and the emulated image
// are the two front-ends.
#pragma once

#include <cstdint>

#include "platform/Base.h"

namespace velkor::sim {

struct NotifyRegistration {
  uint32_t flags;
  EFI_GUID guid;
  uint64_t descriptor;  // as the module passed it
  uint64_t function;    // the descriptor's Notify
  bool hasGuid = true;  // false when the descriptor's Guid was null
};

enum class BoardPpi { Variable, Smbus, Trigger };

// What a front-end returns for a call it stopped before it returned
// (EFI_ABORTED), as the emulator does a call that faults or runs too long.
inline constexpr EFI_STATUS kCallStopped = EFIERR(21);

class FrontEnd {
 public:
  virtual ~FrontEnd() = default;
  virtual EFI_STATUS callEntryPoint() = 0;
  virtual EFI_STATUS callNotification(const NotifyRegistration& registration, uint64_t ppi) = 0;
  virtual uint64_t ppiAddress(BoardPpi ppi) = 0;
  virtual uint64_t hobMemoryBase() = 0;
};

}  // namespace velkor::sim
