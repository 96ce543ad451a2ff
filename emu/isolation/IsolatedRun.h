// Runs work in a child process, for a program that must outlive the CPU
// emulation library: on some encodings that it cannot translate (a far
// call or jump through a register, FF /3 and FF /5 with a register
// operand) the library aborts the whole process. In-process runs stay as
// they are; a tool opts in around its emulated run.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "emu/image/ModuleImage.h"

namespace velkor::emu {

struct IsolatedOutcome {
  int exitCode = 0;             // what the work returned
  int signal = 0;               // nonzero: the child died of this signal instead
  std::optional<uint32_t> eip;  // with a signal: the guest's EIP, if it died in a run
};

// Runs `work` in a child that shares standard output. Its standard error
// is passed on when the work returns, and dropped when the child dies, so
// that the library's own last words do not reach the user. Throws
// std::runtime_error when no child can be started. `inParent`, when
// given, runs in this process once the child has started, for what the
// child alone is to hold from then on.
IsolatedOutcome runIsolated(const std::function<int()>& work, const std::function<void()>& inParent = {});

// One line for a child that died: "the CPU emulator aborted on the guest
// instruction at EIP 0x00101012 (image+0x1012), which it cannot
// translate", or, when the probe cannot find the instruction, on the code
// of the block where the library stopped.
std::string deathReport(const IsolatedOutcome& outcome, const ModuleImage& image);

}  // namespace velkor::emu
