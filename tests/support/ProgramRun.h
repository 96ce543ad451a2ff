// Running a program the way a user does, with its standard output and
// standard error caught apart, and a scratch directory for the files a test
// hands it. Shared by every suite that runs a host program or a tool.
#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

#include "process/ChildProcess.h"

namespace velkor::test {

// The exit code the sanitizers give a program they stop, chosen to be one
// no tool uses, so that a sanitizer report is never taken for a refusal.
// scripts/test-sanitized.sh sets the same.
inline constexpr int kSanitizerExitCode = 99;

struct ProgramResult {
  bool exited = false;  // ended through exit, not killed by a signal
  int exitCode = -1;
  std::string out;
  std::string err;
  long peakMemoryKiB = 0;  // the child's largest resident set

  // Both streams, standard output first, for tools whose messages may go to
  // either.
  std::string both() const { return out + err; }
};

// Limits the child runs under; zero is no limit.
struct RunLimits {
  std::uint64_t fileSizeBytes = 0;  // RLIMIT_FSIZE: a write past it fails as on a full disk
  unsigned cpuSeconds = 0;          // RLIMIT_CPU: a program that spins is killed
};

// Runs command[0] with the rest as its arguments and no standard input.
ProgramResult runProgram(const std::vector<std::string>& command, const RunLimits& limits = {});

// The same with standard input read from the file `input`.
ProgramResult runProgramWithInput(const std::vector<std::string>& command, const std::filesystem::path& input);

// The whole of a file, byte for byte; empty when it cannot be read.
std::string fileText(const std::filesystem::path& path);

// The lines of a text, each without its newline; text after the last
// newline counts as a line too.
std::vector<std::string> linesOf(const std::string& text);

// A fresh directory, removed with what it holds when the object goes.
class ScratchDirectory {
 public:
  ScratchDirectory();
  ~ScratchDirectory();
  ScratchDirectory(const ScratchDirectory&) = delete;
  ScratchDirectory& operator=(const ScratchDirectory&) = delete;

  const std::filesystem::path& path() const { return path_; }
  // Writes `bytes` to a file of that name in the directory; returns its path.
  std::filesystem::path file(const std::string& name, const std::string& bytes) const;
  std::filesystem::path file(const std::string& name, std::span<const std::uint8_t> bytes) const;

 private:
  std::filesystem::path path_;
};

// A program started the same way that runs while the test goes on; one not
// finished is killed when the object goes.
class BackgroundProgram {
 public:
  explicit BackgroundProgram(const std::vector<std::string>& command, const RunLimits& limits = {},
                             const std::filesystem::path& input = "/dev/null");
  BackgroundProgram(const BackgroundProgram&) = delete;
  BackgroundProgram& operator=(const BackgroundProgram&) = delete;

  // What it has written to standard error so far.
  std::string errSoFar() const;
  // Waits for it to end.
  ProgramResult finish();

 private:
  ScratchDirectory streams_;
  std::string outPath_ = (streams_.path() / "out").string();
  std::string errPath_ = (streams_.path() / "err").string();
  process::Child child_;
};

}  // namespace velkor::test
