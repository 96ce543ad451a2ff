// Starting, watching and stopping QEMU.
#include "realcore/QemuBoot.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <thread>

#include "board-peim/BoardWire.h"
#include "formats/FileIo.h"
#include "formats/FormatError.h"
#include "formats/Limits.h"
#include "realcore/FirmwareError.h"

extern char** environ;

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

// Waits for Pid until Deadline; true when it ended, with its status.
bool waitUntil(pid_t pid, Clock::time_point deadline, int& status) {
  for (;;) {
    pid_t done = waitpid(pid, &status, WNOHANG);
    if (done == pid) return true;
    if (Clock::now() >= deadline) return false;
    std::this_thread::sleep_for(kPollInterval);
  }
}

// Asks QEMU to stop, so that it flushes its logs, and forces it after a grace period.
void stop(pid_t pid) {
  int status = 0;
  kill(pid, SIGTERM);
  if (!waitUntil(pid, Clock::now() + kStopGrace, status)) {
    kill(pid, SIGKILL);
    waitpid(pid, &status, 0);
  }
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

std::vector<std::uint8_t> readVarsImage(const std::string& path) {
  try {
    return formats::readFileBounded(path, formats::kMaxFlashImageBytes);
  } catch (const formats::FormatError& e) {
    throw FirmwareError(e.what());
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

  std::vector<std::string> args = qemuArguments(setup, workDir);
  writeBootScript(args, workDir);
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);

  posix_spawn_file_actions_t files;
  posix_spawn_file_actions_init(&files);
  const std::string output = (workDir / "qemu.log").string();
  posix_spawn_file_actions_addopen(&files, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&files, STDOUT_FILENO, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_adddup2(&files, STDOUT_FILENO, STDERR_FILENO);
  pid_t pid = 0;
  const Clock::time_point start = Clock::now();
  int spawned = posix_spawnp(&pid, setup.qemu.c_str(), &files, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&files);
  if (spawned != 0) throw FirmwareError(setup.qemu + ": cannot start: " + std::strerror(spawned));

  QemuBoot boot;
  boot.console = workDir / "console.log";
  boot.events = workDir / "events.bin";
  boot.portTrace = workDir / "ports.log";
  const Clock::time_point deadline = start + setup.timeout;
  int status = 0;
  for (;;) {
    if (waitUntil(pid, std::min(deadline, Clock::now() + std::chrono::milliseconds(200)), status)) {
      boot.end = BootEnd::Exited;
      boot.exitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
      break;
    }
    if (fileHolds(workDir / "serial.log", kBdsMark)) {
      boot.end = BootEnd::ReachedBds;
      stop(pid);
      break;
    }
    if (Clock::now() >= deadline) {
      boot.end = BootEnd::TimedOut;
      stop(pid);
      break;
    }
  }
  boot.seconds = std::chrono::duration<double>(Clock::now() - start).count();
  boot.qemuOutput = slurp(output);
  return boot;
}

}  // namespace velkor::realcore
