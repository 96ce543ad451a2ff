// The child process of an isolated run and what its death tells.
#include "emu/isolation/IsolatedRun.h"

#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <stdexcept>

#include "emu/engine/GuestLayout.h"
#include "emu/engine/RunningEngine.h"
#include "emu/isolation/TranslationProbe.h"
#include "formats/HexText.h"
#include "process/ChildProcess.h"

namespace velkor::emu {

namespace {

// Runs a function in a forked child and reports how the child ended, so that a fatal signal there
// leaves the caller alive. One pipe carries the child's standard error, the other the guest's EIP,
// which the signal handler writes just before the child dies. runIsolated reads the first pipe to
// its end, waits for the child, then reads the second. deathReport words the outcome, and after an
// abort has untranslatableInstruction probe the block in another child.
constexpr int kFatalSignals[] = {SIGABRT, SIGSEGV, SIGBUS, SIGILL, SIGFPE};

int gWitness = -1;  // in the child: where the handler writes the guest's EIP

// Calls write directly, as stdio must not be used in a signal handler. Outside a guest run there
// is no EIP and nothing is written.
extern "C" void onFatalSignal(int number) {
  if (const std::optional<uint32_t> eip = runningGuestEip()) {
    const uint32_t value = *eip;
    [[maybe_unused]] const ssize_t written = write(gWitness, &value, sizeof value);
  }
  // With the default action restored, raising the signal again makes the child die of it, so the
  // parent sees the signal and not an exit code.
  std::signal(number, SIG_DFL);
  std::raise(number);
}

// Returns at end of file, or with what it has on an error other than EINTR, which is retried.
std::string readAll(int fd) {
  std::string text;
  char chunk[4096];
  for (;;) {
    const ssize_t n = read(fd, chunk, sizeof chunk);
    if (n > 0) {
      text.append(chunk, static_cast<size_t>(n));
    } else if (n == 0 || errno != EINTR) {
      return text;
    }
  }
}

// In the child: standard error into the pipe, and the guest's EIP to the
// witness should the work die of a fatal signal.
int runChild(const std::function<int()>& work, int errWrite, int witnessWrite) {
  dup2(errWrite, STDERR_FILENO);
  close(errWrite);
  gWitness = witnessWrite;
  // gWitness is set before this, because the handler writes to it.
  for (int s : kFatalSignals) std::signal(s, onFatalSignal);
  return work();
}

}  // namespace

IsolatedOutcome runIsolated(const std::function<int()>& work, const std::function<void()>& inParent) {
  int err[2], witness[2];
  if (pipe(err) != 0) throw std::runtime_error(std::string("cannot make a pipe: ") + std::strerror(errno));
  if (pipe(witness) != 0) {
    close(err[0]);
    close(err[1]);
    throw std::runtime_error(std::string("cannot make a pipe: ") + std::strerror(errno));
  }
  const auto closeAll = [&] {
    for (int fd : {err[0], err[1], witness[0], witness[1]}) close(fd);
  };
  std::optional<process::Child> child;
  try {
    child.emplace(process::Child::fork([&] {
      close(err[0]);
      close(witness[0]);
      return runChild(work, err[1], witness[1]);
    }));
  } catch (const std::runtime_error&) {
    closeAll();
    throw;
  }
  // The parent must give up its own write ends before reading: a pipe reports end of file only
  // when no process holds its write end.
  close(err[1]);
  close(witness[1]);
  if (inParent) inParent();
  // Read before waiting: a child with more output than the pipe holds blocks until someone reads,
  // and would never end.
  const std::string errText = readAll(err[0]);
  close(err[0]);
  const process::ChildEnd end = child->wait();
  IsolatedOutcome outcome;
  uint32_t eip = 0;
  // If the handler wrote nothing, read finds the pipe empty with no writer left and returns 0, so
  // eip stays unset.
  if (read(witness[0], &eip, sizeof eip) == sizeof eip) outcome.eip = eip;
  close(witness[0]);
  if (!end.exited) {
    outcome.signal = end.signal;
  } else {
    outcome.exitCode = end.exitCode;
    std::fwrite(errText.data(), 1, errText.size(), stderr);
  }
  return outcome;
}

std::string deathReport(const IsolatedOutcome& outcome, const ModuleImage& image) {
  const auto at = [&](uint32_t eip) {
    std::string where = formats::hexNumber(eip, 8);
    // The first test keeps the unsigned subtraction from wrapping for an EIP below the image.
    if (eip >= layout::kImage && eip - layout::kImage < image.pe.sizeOfImage) {
      where += " (" + image.describe(eip - layout::kImage) + ")";
    }
    return where;
  };
  // The EIP left by an abort is that of the block, so the probe is asked for the exact instruction
  // first.
  if (outcome.signal == SIGABRT && outcome.eip) {
    if (const std::optional<uint32_t> instruction = untranslatableInstruction(image, *outcome.eip)) {
      return "the CPU emulator aborted on the guest instruction at EIP " + at(*instruction) +
             ", which it cannot translate";
    }
    return "the CPU emulator aborted on the guest code at EIP " + at(*outcome.eip) + ", which it cannot translate";
  }
  const char* name = strsignal(outcome.signal);
  std::string report = "the emulated run died of signal " + std::to_string(outcome.signal) + " (" +
                       (name != nullptr ? name : "unknown") + ")";
  if (outcome.eip) report += " at guest EIP " + at(*outcome.eip);
  return report;
}

}  // namespace velkor::emu
