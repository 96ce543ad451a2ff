// Which engine this thread is running guest code in, so that a handler of
// a fatal signal can say where the guest was when the CPU emulation
// library gave up inside a run.
#pragma once

#include <unicorn/unicorn.h>

#include <cstdint>
#include <optional>

namespace velkor::emu {

// Marks `uc` as running on this thread for the object's lifetime.
class RunningEngine {
 public:
  explicit RunningEngine(uc_engine* uc);
  ~RunningEngine();
  RunningEngine(const RunningEngine&) = delete;
  RunningEngine& operator=(const RunningEngine&) = delete;

 private:
  uc_engine* previous_;
};

// The guest EIP of the engine running on this thread, or nothing outside
// a run. When the library stops to translate new code, EIP is where that
// code begins.
std::optional<uint32_t> runningGuestEip();

}  // namespace velkor::emu
