// Running a tool on a hostile input and holding its answer to the rules for
// every refusal: one line on stderr naming the program and the file, empty
// stdout, the documented exit code, no signal and no sanitizer report, the
// inputs unchanged, no output file (or the old one untouched) and no stray
// file beside it, and at most 1 GiB of memory.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/ProgramRun.h"

namespace velkor::hostile {

struct Refusal {
  std::string name;
  std::vector<std::string> command;              // the program and its arguments
  std::vector<std::filesystem::path> inputs{};   // must read the same afterwards
  std::filesystem::path output{};                // must not appear, or keep what it held
  std::vector<std::string> mentions{};           // what the line must name (a path, an option, the fault)
  int exitCode = 1;
  test::RunLimits limits = {.fileSizeBytes = 0, .cpuSeconds = 60};
};

void PrintTo(const Refusal& refusal, std::ostream* out);

// Runs the refusal and checks every rule, each failure with the evidence.
void expectRefusal(const Refusal& refusal);

// The largest memory any run of this process has seen, for the test's log.
long worstPeakMemoryKiB();

}  // namespace velkor::hostile
