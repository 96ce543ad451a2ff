// A board scenario drawn from fuzzer bytes: the status of every platform
// answer, the boot mode, whether each PPI exists, the two variables (their
// vendor GUID, size, bytes and read status), CreateHob, the registers and
// CMOS bytes the module uses, and SMBus faults by operation, register and
// transaction. The trigger is delivered once.
#pragma once

#include <fuzzer/FuzzedDataProvider.h>

#include "sim/model/Scenario.h"

namespace velkor::fuzz {

sim::Scenario fuzzedBoard(FuzzedDataProvider& data);

}  // namespace velkor::fuzz
