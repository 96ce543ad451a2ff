// A board scenario in the form the companion board PEIM reads from fw_cfg
// (board-peim/BoardWire.h).
#pragma once

#include <cstdint>
#include <vector>

#include "sim/model/Scenario.h"

namespace velkor::realcore {

// The scenario's bytes. What a real PEI core cannot be made to do (a
// failing GetBootMode or CreateHob), or what the board PEIM cannot hold, is
// a FirmwareError naming it. CMOS contents are not sent: the machine's own
// CMOS is what the module meets there.
std::vector<std::uint8_t> encodeScenario(const sim::Scenario& scenario);

}  // namespace velkor::realcore
