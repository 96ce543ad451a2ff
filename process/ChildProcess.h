// Child processes: a program started with its standard streams sent to
// files, or a function of this program run in a forked copy of it; then
// polled, signalled and waited for. A child still running when its Child
// goes is killed and reaped, so that none outlives its owner.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace velkor::process {

struct ProgramStart {
  std::vector<std::string> command;                     // command[0]: a path, or a name looked up on PATH
  std::string input = "/dev/null";                      // read as standard input
  std::string output;                                   // standard output, created afresh; empty: this process's
  std::string error;                                    // standard error likewise
  bool errorToOutput = false;                           // standard error into the same file as standard output
  std::optional<std::vector<std::string>> environment;  // "NAME=value"s; none: this process's
  std::uint64_t fileSizeLimit = 0;  // RLIMIT_FSIZE, 0 for none: a write past it fails as on a full disk
  unsigned cpuSecondsLimit = 0;     // RLIMIT_CPU, 0 for none: a program that spins is killed
};

struct ChildEnd {
  bool exited = false;     // through exit, not killed by a signal
  int exitCode = -1;       // when exited
  int signal = 0;          // when killed
  long peakMemoryKiB = 0;  // the child's largest resident set
};

class Child {
 public:
  // A program that cannot be started (not found, not executable, a stream
  // that cannot be opened) is a std::runtime_error
  // "qemu-system-i386: cannot start: No such file or directory".
  static Child start(const ProgramStart& program);
  // Runs Work in a forked copy of this process, which exits with what Work
  // returns, its buffered output flushed. Throws std::runtime_error when no
  // child can be made.
  static Child fork(const std::function<int()>& work);

  Child(Child&& other) noexcept;
  Child& operator=(Child&&) = delete;
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;
  ~Child();

  // How it ended, if it has, without waiting.
  std::optional<ChildEnd> poll();
  ChildEnd wait();
  // Sends Number to the child, if it is still running.
  void signal(int number);

 private:
  explicit Child(pid_t pid) : pid_(pid) {}
  std::optional<ChildEnd> reap(bool block);

  pid_t pid_ = -1;  // -1 once reaped
};

}  // namespace velkor::process
