// velkor-sim --firmware --gdb: where the module's symbols are found, and
// the lines that tell the user how to attach to the boot QEMU holds.
#pragma once

#include <string>

#include "realcore/FirmwareTrial.h"

namespace velkor::tools::sim {

// VelkorPei.debug beside the module's FFS file: where the build leaves the
// link of each image it packages (the shipped one beside velkor-sim, the
// unoptimised one in image/noopt/).
std::string moduleDebugFor(const std::string& moduleFfs);

// Two lines on stderr: where gdb is awaited and where the module is, then
// the gdb command that attaches.
void tellGdbHold(const realcore::GdbHold& hold);

}  // namespace velkor::tools::sim
