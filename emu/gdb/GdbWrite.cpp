// Making gdb's changes again.
#include "emu/gdb/GdbWrite.h"

#include "emu/gdb/GdbRegisters.h"

namespace velkor::emu::gdb {

void apply(Engine& engine, sim::Board* board, const Write& write) {
  const uint8_t byte = write.bytes.empty() ? 0 : write.bytes[0];
  switch (write.change) {
    case sim::DebuggerChange::Register: {
      uint32_t value = 0;
      for (size_t i = 0; i < write.bytes.size() && i < 4; ++i) value |= static_cast<uint32_t>(write.bytes[i]) << 8 * i;
      engine.setReg(write.reg, value);
      return;
    }
    case sim::DebuggerChange::Memory:
      engine.load(write.address, write.bytes);
      engine.forgetCode(write.address, write.bytes.size());
      return;
    case sim::DebuggerChange::Cmos:
      if (board != nullptr) board->debuggerSetsCmos(static_cast<uint8_t>(write.address), byte);
      return;
    case sim::DebuggerChange::ControllerRegister:
      if (board != nullptr) board->debuggerSetsRegister(static_cast<uint8_t>(write.address), byte);
      return;
    case sim::DebuggerChange::SmbusFault:
      if (board != nullptr) board->debuggerFailsNextTransaction(write.status);
      return;
  }
}

sim::DebuggerWrite describe(const Write& write, uint64_t instruction) {
  sim::DebuggerWrite out{instruction, std::nullopt, write.address, write.bytes};
  out.change = write.change;
  out.status = write.status;
  if (const char* name = registerName(write.reg)) out.reg = name;
  return out;
}

}  // namespace velkor::emu::gdb
