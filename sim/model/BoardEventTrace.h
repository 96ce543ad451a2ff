// The board core's events as trace lines: the one reading of them, for the
// host model's trace and for the companion's records read back.
#pragma once

#include "board/BoardEvents.h"
#include "sim/model/Trace.h"

namespace velkor::sim {

VariableRead traceOf(const VELKOR_BOARD_VARIABLE_READ& read);
SmbusTransaction traceOf(const VELKOR_BOARD_SMBUS_TRANSACTION& transaction);

}  // namespace velkor::sim
