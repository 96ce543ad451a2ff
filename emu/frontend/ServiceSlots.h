// The PEI services table and the two PPIs as the image sees them: 32-bit
// tables whose every function slot points at its own trap, and the board
// operation each used slot runs: its cdecl arguments read from the guest
// stack, the board's answer written back into guest memory.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "emu/engine/Engine.h"
#include "platform/PeiTables.h"
#include "sim/model/Board.h"

namespace velkor::emu {

// One call that arrived at a trap.
struct SlotCall {
  sim::Board& board;
  Engine& engine;
  uint32_t esp;  // pointing at the return address

  // The index-th 4-byte argument slot.
  uint32_t arg(unsigned index) const { return engine.readU32(esp + 4 + 4 * index); }
};

// EAX on return, or nothing for a VOID slot.
using SlotHandler = std::optional<uint32_t> (*)(SlotCall& call);

struct Slot {
  const char* table;    // "PEI service", "variable PPI", "SMBus PPI"
  const char* name;     // as the PI specification names it
  PEI_SLOT_KIND kind;
  SlotHandler handler;  // nullptr: a slot the module never uses
};

// Writes the services table, the pointer to it that the module receives,
// and the three PPIs into guest memory.
void writeTables(Engine& engine);

// The slot whose trap is at `address`, or nullptr.
const Slot* slotAt(uint32_t address);

}  // namespace velkor::emu
