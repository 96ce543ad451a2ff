// Starting and reaping children. Between fork and exec the child makes
// only the calls that are safe there (open, dup2, setrlimit, exec, write,
// _exit); why an exec failed comes back through a pipe that the exec closes.
#include "process/ChildProcess.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <stdexcept>

// Starts children, by fork and exec or by fork alone, and hands back a Child that owns the pid.
// Ends are collected in reap, which sets the pid to -1 once the child is gone; the other methods
// test for a positive pid first, so a number the system may have given to another process is not
// signalled.
extern char** environ;

namespace velkor::process {

namespace {

// The result borrows each string's buffer, so the strings must outlive it unchanged. The closing
// null is the terminator exec needs.
std::vector<char*> pointers(const std::vector<std::string>& texts) {
  std::vector<char*> out;
  for (const std::string& text : texts) out.push_back(const_cast<char*>(text.c_str()));
  out.push_back(nullptr);
  return out;
}

// In the child: puts File on Fd, or leaves Fd as it is for an empty name.
bool redirect(const std::string& file, int fd, int flags) {
  if (file.empty()) return true;
  const int opened = open(file.c_str(), flags, 0644);
  if (opened < 0 || dup2(opened, fd) < 0) return false;
  close(opened);
  return true;
}

void limit(int resource, std::uint64_t value) {
  if (value == 0) return;
  const rlimit both{value, value};
  setrlimit(resource, &both);
}

[[noreturn]] void failInChild(int report) {
  // Saved first, since write may itself change errno.
  const int error = errno;
  [[maybe_unused]] const ssize_t written = write(report, &error, sizeof error);
  _exit(127);
}

}  // namespace

Child Child::start(const ProgramStart& program) {
  if (program.command.empty()) throw std::runtime_error("no program to start");
  // Built before the fork, because allocating in the child could deadlock if another thread held
  // the heap's lock.
  const std::vector<char*> argv = pointers(program.command);
  const std::vector<char*> envp = program.environment ? pointers(*program.environment) : std::vector<char*>{};
  char* const* environment = program.environment ? envp.data() : environ;
  constexpr int kWrite = O_WRONLY | O_CREAT | O_TRUNC;

  int report[2];
  if (pipe2(report, O_CLOEXEC) != 0)
    throw std::runtime_error(std::string("cannot make a pipe: ") + std::strerror(errno));
  const pid_t pid = ::fork();
  if (pid == 0) {
    close(report[0]);
    // Standard output is redirected before errorToOutput duplicates it; the other way round,
    // errors would go to the old output.
    if (!redirect(program.input, STDIN_FILENO, O_RDONLY) || !redirect(program.output, STDOUT_FILENO, kWrite) ||
        !redirect(program.error, STDERR_FILENO, kWrite) ||
        (program.errorToOutput && dup2(STDOUT_FILENO, STDERR_FILENO) < 0)) {
      failInChild(report[1]);
    }
    limit(RLIMIT_FSIZE, program.fileSizeLimit);
    limit(RLIMIT_CPU, program.cpuSecondsLimit);
    execvpe(argv[0], argv.data(), environment);
    failInChild(report[1]);
  }
  // While the parent held this write end, the read below would not see the end of file that a
  // successful exec causes.
  close(report[1]);
  if (pid < 0) {
    close(report[0]);
    throw std::runtime_error(program.command.front() + ": cannot start: " + std::strerror(errno));
  }
  Child child(pid);
  int error = 0;
  ssize_t got = 0;
  while ((got = read(report[0], &error, sizeof error)) < 0 && errno == EINTR) {
  }
  close(report[0]);
  if (got == sizeof error) {
    // The child has already left through _exit(127); this reaps it before the throw.
    child.wait();
    throw std::runtime_error(program.command.front() + ": cannot start: " + std::strerror(error));
  }
  return child;
}

Child Child::fork(const std::function<int()>& work) {
  // Output still buffered here would otherwise be copied into the child and written twice.
  std::cout.flush();
  std::fflush(nullptr);
  const pid_t pid = ::fork();
  if (pid < 0) throw std::runtime_error(std::string("cannot start a child process: ") + std::strerror(errno));
  if (pid == 0) {
    const int code = work();
    std::cout.flush();
    std::fflush(nullptr);
    // _exit skips the exit handlers and static destructors inherited from the parent, hence the
    // flushing by hand above.
    _exit(code);
  }
  return Child(pid);
}

Child::Child(Child&& other) noexcept : pid_(other.pid_) { other.pid_ = -1; }

Child::~Child() {
  if (pid_ > 0) {
    kill(pid_, SIGKILL);
    reap(true);
  }
}

std::optional<ChildEnd> Child::reap(bool block) {
  int status = 0;
  rusage usage{};
  pid_t done = 0;
  while ((done = wait4(pid_, &status, block ? 0 : WNOHANG, &usage)) < 0 && errno == EINTR) {
  }
  if (done < 0) pid_ = -1;  // not ours to reap any more
  // A child still running gives 0 and keeps its pid_. After a failure both done and pid_ are -1,
  // so comparing them alone would pass for success.
  if (done != pid_ || done < 0) return std::nullopt;
  pid_ = -1;
  ChildEnd end;
  end.exited = WIFEXITED(status);
  end.exitCode = end.exited ? WEXITSTATUS(status) : -1;
  end.signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
  end.peakMemoryKiB = usage.ru_maxrss;
  return end;
}

std::optional<ChildEnd> Child::poll() { return pid_ > 0 ? reap(false) : std::nullopt; }

ChildEnd Child::wait() {
  if (pid_ > 0) {
    if (const std::optional<ChildEnd> end = reap(true)) return *end;
  }
  throw std::runtime_error("the child process is gone");
}

void Child::signal(int number) {
  if (pid_ > 0) kill(pid_, number);
}

}  // namespace velkor::process
