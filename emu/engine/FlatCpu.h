// The CPU as a PEI core hands it to a PEIM: protected mode without paging
// (CR0 with PE, MP, ET and NE), flat 32-bit code and data segments from a
// descriptor table, and the x87 unit as FNINIT leaves it.
#pragma once

#include "emu/engine/Engine.h"

namespace velkor::emu {

// Writes the descriptor table into the tables page (mapped already) and
// loads the CPU with it.
void setUpFlatCpu(Engine& engine);

}  // namespace velkor::emu
