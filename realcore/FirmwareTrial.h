// Trying one board state in the real PEI core in one call, for a command
// line: a stock OVMF CODE image gets the module and the board PEIM (built
// with this tree), the scenario boots once, and the outcome is held
// against the native run and written up.
#pragma once

#include <string>
#include <vector>

#include "realcore/FirmwareRun.h"
#include "realcore/FlashImage.h"
#include "realcore/NativeComparison.h"
#include "sim/Scenario.h"

namespace velkor::realcore {

struct TrialOptions {
  std::string code;  // the stock CODE image, e.g. /usr/share/OVMF/OVMF32_CODE_4M.secboot.fd
  Placement placement = Placement::AfterMemory;
  std::string vars;  // empty: Debian's OVMF32_VARS_4M.fd
  std::string qemu;  // empty: qemu-system-i386 as found at build time
  std::string keep;  // a directory to leave flash.fd and the boot's files in (QemuSetup::keepDir); empty: none
};

struct Trial {
  FirmwareOutcome outcome;
  std::vector<Difference> differences;  // from the native run; empty when they agree
  std::string report;                   // firmwareReport of the two
};

// The module's FFS file that tryInFirmware puts into the flash image.
const char* moduleFfsFile();

// What cannot be set up (an image velkor-fv refuses, a scenario a real
// core cannot reproduce, QEMU missing) is a FirmwareError.
Trial tryInFirmware(const sim::Scenario& scenario, const TrialOptions& options);

}  // namespace velkor::realcore
