// A debugger that follows the image instruction by instruction. The
// emulated front-end calls it before each instruction of the image, of the
// service traps and of the return to the PEI core; it may hold the run
// there while it reads and changes registers and memory through the
// engine. It sees every guest memory access, the instructions' own and the
// board services' on the guest's behalf. It goes back in time by putting
// the run back to a snapshot the front-end saved for it, within the call in
// progress, or by asking for the run to be replayed from its start on the
// same board, reset, up to a snapshot of an earlier call.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "emu/engine/Engine.h"
#include "sim/model/Board.h"
#include "sim/native/Run.h"

namespace velkor::emu {

// What the front-end does with the instruction the debugger was shown.
enum class Verdict {
  Run,          // run it
  Retranslate,  // its code was written: translate it afresh, then run it
  Rewound,      // the run was put back to a snapshot: show the debugger its instruction
  Abandon,      // end this run at once; the debugger wants it replayed
};

// The whole state of a run at one instruction: CPU, guest memory, board.
class RunSnapshot {
 public:
  virtual ~RunSnapshot() = default;
  // What it costs to keep.
  virtual size_t bytes() const = 0;
};

// The front-end's side of going back.
class Rewinder {
 public:
  virtual ~Rewinder() = default;
  virtual std::unique_ptr<RunSnapshot> save() = 0;
  // Within the call that saved it, or at the first instruction of that
  // call in a replay.
  virtual void restore(const RunSnapshot& snapshot) = 0;
};

class Debugger {
 public:
  virtual ~Debugger() = default;
  // A run begins, on a fresh engine and board or on the same ones reset:
  // the first, or a replay.
  virtual void runStarting(Engine& engine, sim::Board& board, Rewinder& rewinder) = 0;
  // A call into the image begins; its first instruction comes next.
  virtual void callStarting() = 0;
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
