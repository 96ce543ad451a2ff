// A change gdb made to the run (a register, guest memory, a CMOS byte, a
// controller register, an SMBus fault), kept as it can be made again when
// the run is replayed.
#pragma once

#include <cstdint>
#include <vector>

#include "emu/engine/Engine.h"
#include "sim/model/Board.h"
#include "sim/native/Run.h"

namespace velkor::emu::gdb {

struct Write {
  sim::DebuggerChange change = sim::DebuggerChange::Memory;
  int reg = UC_X86_REG_INVALID;  // of a register
  uint32_t address = 0;          // of memory; the index of a byte set
  std::vector<uint8_t> bytes;    // a register's value little-endian; a byte set: its value
  EFI_STATUS status = EFI_SUCCESS;  // of an SMBus fault
};

// Makes it in the engine or on the board (none where the engine runs
// without one), dropping translations of code it overwrites.
void apply(Engine& engine, sim::Board* board, const Write& write);
sim::DebuggerWrite describe(const Write& write, uint64_t instruction);

// The name gdb gives a general register of the engine, or nullptr.
const char* registerName(int reg);

}  // namespace velkor::emu::gdb
