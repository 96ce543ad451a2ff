// What the emulator measured of each call into the image: instructions
// executed in the image's code and the peak depth of the stack.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "sim/model/DeliveryFacts.h"

namespace velkor::emu {

struct CallStats {
  std::string function;       // as the trace names the call, e.g. "notify VelkorTriggerPpiGuid"
  uint64_t instructions = 0;  // in the image's code; the services' traps are not counted
  uint32_t peakStack = 0;     // bytes below the caller's arguments, the return address included
  bool completed = false;     // returned to the PEI core rather than being stopped
};

// "entry point", or "notification, normal path" with the path that the
// board recorded for the delivery; one per call, in order.
std::vector<std::string> callLabels(const std::vector<CallStats>& stats,
                                    const std::vector<sim::DeliveryFacts>& deliveries);

}  // namespace velkor::emu
