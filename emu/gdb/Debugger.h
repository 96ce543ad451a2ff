// A debugger that follows the image instruction by instruction. The
// emulated front-end calls it before each instruction of the image and of
// the service traps; it may hold the run there while it reads and changes
// registers and memory through the engine.
#pragma once

#include <cstdint>

#include "emu/cpu/Engine.h"

namespace velkor::emu {

class Debugger {
 public:
  virtual ~Debugger() = default;
  virtual void beforeInstruction(Engine& engine, uint32_t eip) = 0;
};

}  // namespace velkor::emu
