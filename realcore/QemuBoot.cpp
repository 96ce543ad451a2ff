// Starting, watching and stopping QEMU.
#include "realcore/QemuBoot.h"

#include <signal.h>

#include <fstream>
#include <iterator>
#include <optional>
#include <stdexcept>
#include <thread>

#include "board-peim/BoardWire.h"
#include "formats/FileIo.h"
#include "formats/FormatError.h"
#include "formats/Limits.h"
#include "process/ChildProcess.h"
#include "realcore/FirmwareError.h"

namespace velkor::realcore {

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr auto kPollInterval = std::chrono::milliseconds(20);
constexpr auto kStopGrace = std::chrono::milliseconds(2000);
// What OVMF's boot manager prints on the serial port once DXE is done.
constexpr const char* kBdsMark = "BdsDxe";

std::string slurp(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

bool fileHolds(const fs::path& path, const char* text) {
  std::ifstream in(path, std::ios::binary);
  std::string content((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  return content.find(text) != std::string::npos;
}

// True when the file is there and not empty.
bool holdsAnything(const fs::path& path) {
  std::error_code error;
  const std::uintmax_t size = fs::file_size(path, error);
  return !error && size > 0;
}

// Waits for the child until Deadline; its end when it ended.
std::optional<process::ChildEnd> waitUntil(process::Child& child, Clock::time_point deadline) {
  for (;;) {
    if (std::optional<process::ChildEnd> end = child.poll()) return end;
    if (Clock::now() >= deadline) return std::nullopt;
    std::this_thread::sleep_for(kPollInterval);
  }
}

// Asks QEMU to stop, so that it flushes its logs, and forces it after a grace period.
void stop(process::Child& qemu) {
  qemu.signal(SIGTERM);
  if (!waitUntil(qemu, Clock::now() + kStopGrace)) {
    qemu.signal(SIGKILL);
    qemu.wait();
  }
}

// QEMU's own gdb stub on the loopback address, the machine held before its
// first instruction.
std::vector<std::string> gdbArguments(const QemuSetup& setup) {
  if (!setup.gdbPort) return {};
  return {"-gdb", "tcp:127.0.0.1:" + std::to_string(*setup.gdbPort), "-S"};
}

// The command line of one boot, its files in WorkDir.
std::vector<std::string> qemuArguments(const QemuSetup& setup, const fs::path& workDir) {
  const std::string dir = workDir.string() + "/";
  const std::pair<const char*, std::string> options[] = {
      {"-machine", "q35"},
      {"-net", "none"},
      {"-display", "none"},
      {"-monitor", "none"},
      {"-serial", "file:" + dir + "serial.log"},
      {"-drive", "if=pflash,format=raw,unit=0,readonly=on,file=" + setup.flashImage},
      {"-drive", "if=pflash,format=raw,unit=1,file=" + dir + "vars.fd"},
      {"-debugcon", "file:" + dir + "console.log"},
      {"-global", "isa-debugcon.iobase=0x402"},
      {"-chardev", "file,id=velkor-events,path=" + dir + "events.bin"},
      {"-device", "isa-debugcon,chardev=velkor-events,iobase=" + std::to_string(VELKOR_EVENT_PORT)},
      {"-device", "isa-debug-exit,iobase=0xf4,iosize=0x04"},
      {"-fw_cfg", std::string("name=") + VELKOR_WIRE_FILE_NAME + ",file=" + dir + "scenario.bin"},
      {"-trace", "memory_region_ops_read"},
      {"-trace", "memory_region_ops_write"},
      {"-D", dir + "ports.log"},
  };
  std::vector<std::string> args = {setup.qemu, "-no-reboot"};
  for (const auto& [option, value] : options) {
    args.push_back(option);
    args.push_back(value);
  }
  for (std::string& arg : gdbArguments(setup)) args.push_back(std::move(arg));
  return args;
}

// A word of the command line for a POSIX shell: in single quotes, a quote
// in it closed, escaped and reopened.
std::string shellWord(const std::string& word) {
  std::string quoted = "'";
  for (char c : word) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

// boot.sh: the same boot again, by hand, from the files in WorkDir.
void writeBootScript(const std::vector<std::string>& args, const fs::path& workDir) {
  std::string script = "#!/bin/sh\n# The boot velkor-sim ran; the board PEIM's events go to events.bin.\n";
  // One option a line, with its value.
  for (std::size_t i = 0; i < args.size(); ++i) {
    script += (i == 0 ? "exec " : args[i].starts_with("-") ? " \\\n  " : " ") + shellWord(args[i]);
  }
  script += "\n";
  const fs::path path = workDir / "boot.sh";
  try {
    formats::writeFileAtomic(path, std::vector<std::uint8_t>(script.begin(), script.end()));
  } catch (const formats::FormatError& e) {
    throw FirmwareError(e.what());
  }
  std::error_code ignored;
  fs::permissions(path, fs::perms::owner_exec | fs::perms::group_exec | fs::perms::others_exec,
                  fs::perm_options::add, ignored);
}

}  // namespace

std::string shellQuote(const std::string& word) { return shellWord(word); }

std::vector<std::uint8_t> readVarsImage(const std::string& path) {
  try {
    return formats::readFileBounded(path, formats::kMaxFlashImageBytes);
  } catch (const formats::FormatError& e) {
    throw FirmwareError(e.what());
  }
}

void checkVarsFits(const std::string& path, std::uint64_t varsBytes, std::uint64_t codeBytes) {
  constexpr std::uint64_t kFlashSector = 4096;
  constexpr std::uint64_t kSystemFlashBytes = 8 * formats::kMiB;
  if (varsBytes == 0 || varsBytes % kFlashSector != 0) {
    throw FirmwareError(path + ": a VARS image is a whole number of 4 KiB flash sectors, and this one holds " +
                        std::to_string(varsBytes) + " bytes");
  }
  if (varsBytes + codeBytes > kSystemFlashBytes) {
    throw FirmwareError(path + ": " + std::to_string(varsBytes) + " bytes of VARS beside " +
                        std::to_string(codeBytes) + " bytes of CODE exceed the 8 MiB of system flash");
  }
}

QemuBoot bootScenario(const QemuSetup& setup, const std::vector<std::uint8_t>& scenario, const fs::path& workDir) {
  try {
    formats::writeFileAtomic(workDir / "vars.fd", setup.vars);
  } catch (const formats::FormatError& e) {
    throw FirmwareError(e.what());
  }
  {
    std::ofstream out(workDir / "scenario.bin", std::ios::binary);
    out.write(reinterpret_cast<const char*>(scenario.data()), static_cast<std::streamsize>(scenario.size()));
    if (!out) throw FirmwareError((workDir / "scenario.bin").string() + ": cannot write");
  }

  // An events.bin of an earlier boot kept in WorkDir is no sign of life of this one.
  std::error_code ignored;
  fs::remove(workDir / "events.bin", ignored);

  process::ProgramStart program;
  program.command = qemuArguments(setup, workDir);
  writeBootScript(program.command, workDir);
  program.output = (workDir / "qemu.log").string();
  program.errorToOutput = true;
  const Clock::time_point start = Clock::now();
  std::optional<process::Child> qemu;
  try {
    qemu.emplace(process::Child::start(program));
  } catch (const std::runtime_error& e) {
    throw FirmwareError(e.what());
  }

  QemuBoot boot;
  boot.console = workDir / "console.log";
  boot.events = workDir / "events.bin";
  boot.portTrace = workDir / "ports.log";
  if (setup.onStarted) setup.onStarted(workDir);
  // A boot gdb holds has no deadline.
  const bool debugged = setup.gdbPort.has_value();
  const Clock::time_point deadline = debugged ? Clock::time_point::max() : start + setup.timeout;
  const Clock::time_point firstSignDeadline = debugged ? Clock::time_point::max() : start + setup.firstSignDeadline;
  bool signOfLife = false;
  for (;;) {
    if (const auto end = waitUntil(*qemu, std::min(deadline, Clock::now() + std::chrono::milliseconds(200)))) {
      boot.end = BootEnd::Exited;
      boot.exitStatus = end->exited ? end->exitCode : -1;
      break;
    }
    if (fileHolds(workDir / "serial.log", kBdsMark)) {
      boot.end = BootEnd::ReachedBds;
      stop(*qemu);
      break;
    }
    signOfLife = signOfLife || holdsAnything(boot.events);
    if (!signOfLife && Clock::now() >= firstSignDeadline) {
      boot.end = BootEnd::NoProgress;
      stop(*qemu);
      break;
    }
    if (Clock::now() >= deadline) {
      boot.end = BootEnd::TimedOut;
      stop(*qemu);
      break;
    }
  }
  boot.seconds = std::chrono::duration<double>(Clock::now() - start).count();
  boot.qemuOutput = slurp(program.output);
  return boot;
}

}  // namespace velkor::realcore
