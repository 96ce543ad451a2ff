// The port of a velkor-sim --gdb 0 started in the background, from the
// line it writes once its gdb server waits.
#pragma once

#include "tests/support/ProgramRun.h"

namespace velkor::test {

// The port of "velkor-sim: waiting for gdb on 127.0.0.1:PORT, stopped
// before the entry point", or 0 once velkor-sim has written any other line
// first or 30 seconds passed.
int gdbServerPort(const BackgroundProgram& sim);

}  // namespace velkor::test
