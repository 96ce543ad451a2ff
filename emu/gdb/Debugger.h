// A debugger that follows the image instruction by instruction. The
// emulated front-end calls it before each instruction of the image and of
// the service traps; it may hold the run there while it reads and changes
// registers and memory through the engine. It sees every guest memory
// access, the instructions' own and the board services' on the guest's
// behalf, and may ask for the run to be replayed from its start on a
// fresh board, which is how it goes back in time.
#pragma once

#include <cstdint>
#include <vector>

#include "emu/cpu/Engine.h"
#include "sim/Board.h"
#include "sim/Run.h"

namespace velkor::emu {

// What the front-end does with the instruction the debugger was shown.
enum class Verdict {
  Run,          // run it
  Retranslate,  // its code was written: translate it afresh, then run it
  Abandon,      // end this run at once; the debugger wants it replayed
};

class Debugger {
 public:
  virtual ~Debugger() = default;
  // A run begins, on a fresh engine and board: the first, or a replay.
  virtual void runStarting(Engine& engine, const sim::Board& board) = 0;
  virtual Verdict beforeInstruction(uint32_t eip) = 0;
  virtual void memoryAccessed(uint32_t address, uint64_t size, bool write) = 0;
  // While a debugger holds the run, the user bounds it, not the
  // instruction budget.
  virtual bool holdsRun() const = 0;
  // After a run: whether it is to be replayed.
  virtual bool wantsReplay() const = 0;
  // What the debugger changed in the run that ended.
  virtual std::vector<sim::DebuggerWrite> writes() const = 0;
};

}  // namespace velkor::emu
