// Trying one board state in the real PEI core in one call, for a command
// line: a stock OVMF CODE image gets the module and the board PEIM, the
// scenario boots once, and the outcome is held against the native run and
// written up.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "realcore/FirmwareRun.h"
#include "realcore/FlashImage.h"
#include "realcore/NativeComparison.h"
#include "sim/model/Scenario.h"

namespace velkor::realcore {

// A boot held for gdb, as the user is told of it.
struct GdbHold {
  std::uint16_t port = 0;
  ModuleImage image;
  std::string commandFile;  // gdb -x this: loads the symbols and attaches
};

// Everything a trial takes from outside comes from its caller: the library
// knows no path of the tree it was built in.
struct TrialOptions {
  std::string code;  // the stock CODE image, e.g. /usr/share/OVMF/OVMF32_CODE_4M.secboot.fd
  Placement placement = Placement::AfterMemory;
  std::string vars;       // the VARS image to copy for the boot
  std::string qemu;       // qemu-system-i386, a path or a name looked up on PATH
  std::string moduleFfs;  // VelkorPei.ffs, or another FFS file of the module (TE, unoptimised, the user's)
  bool moduleInImage = false;  // the CODE image holds the module already: only the board PEIM goes in
  std::string boardFfs;   // the companion board PEIM, VelkorBoard.ffs
  std::string keep;  // a directory to leave flash.fd and the boot's files in (TrialDirectory); empty: none
  std::string scenarioFile;  // the scenario's file, which no kept file may replace; empty: none
  std::chrono::milliseconds firstSignDeadline = kFirstSignDeadline;  // QemuSetup::firstSignDeadline
  // With a port (0: any free one), the boot runs under QEMU's gdb stub on
  // 127.0.0.1, held before its first instruction, after a first identical
  // boot has learnt where the core puts the module's image.
  std::optional<std::uint16_t> gdbPort;
  std::string moduleDebug;  // the link of the module's image, VelkorPei.debug, for gdb
  // Told, once QEMU holds the boot, how to attach: the port, where the
  // module is, and the gdb command file written in the boot's directory.
  std::function<void(const GdbHold&)> onGdbHold;
};

// The names of the two FFS files, as a program that runs trials finds them
// in its own directory.
inline constexpr const char* kModuleFfsName = "VelkorPei.ffs";
inline constexpr const char* kBoardFfsName = "VelkorBoard.ffs";

struct Trial {
  FirmwareOutcome outcome;
  std::vector<Difference> differences;  // from the native run; empty when they agree
  std::string report;                   // firmwareReport of the two
};

// What cannot be set up (an image velkor-fv refuses or that cannot boot, a
// scenario a real core cannot reproduce, QEMU missing) is a FirmwareError,
// and so is a boot that made no progress (an image that boots nothing),
// one stopped for printing without end, and one QEMU refused to run.
Trial tryInFirmware(const sim::Scenario& scenario, const TrialOptions& options);

}  // namespace velkor::realcore
