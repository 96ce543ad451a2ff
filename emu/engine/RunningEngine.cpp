// The engine running on this thread.
#include "emu/engine/RunningEngine.h"

namespace velkor::emu {

namespace {

// Holds this thread's running engine; each RunningEngine remembers the one before it and puts it
// back, so nested scopes must end in reverse order.
thread_local uc_engine* tRunning = nullptr;

}  // namespace

RunningEngine::RunningEngine(uc_engine* uc) : previous_(tRunning) { tRunning = uc; }

RunningEngine::~RunningEngine() { tRunning = previous_; }

std::optional<uint32_t> runningGuestEip() {
  uint32_t eip = 0;
  if (tRunning == nullptr || uc_reg_read(tRunning, UC_X86_REG_EIP, &eip) != UC_ERR_OK) return std::nullopt;
  return eip;
}

}  // namespace velkor::emu
