// Starting, watching and stopping QEMU.
#include "realcore/QemuBoot.h"

#include <signal.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <optional>
#include <stdexcept>
#include <thread>

#include "board-peim/BoardWire.h"
#include "board-peim/QemuExit.h"
#include "formats/FileIo.h"
#include "formats/FormatError.h"
#include "formats/Limits.h"
#include "process/ChildProcess.h"
#include "realcore/FirmwareError.h"
#include "realcore/PortTrace.h"

namespace velkor::realcore {

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr auto kPollInterval = std::chrono::milliseconds(20);
constexpr auto kStopGrace = std::chrono::milliseconds(2000);
// What OVMF's boot manager prints on the serial port once DXE is done.
constexpr const char* kBdsMark = "BdsDxe";
// Where QEMU writes its trace for the filter to read.
constexpr const char* kTraceFifo = "ports.fifo";

// The first `most` bytes of a file, or fewer; nothing when it is missing.
std::string headOf(const fs::path& path, std::size_t most) {
  std::ifstream in(path, std::ios::binary);
  std::string bytes(most, '\0');
  in.read(bytes.data(), static_cast<std::streamsize>(most));
  bytes.resize(static_cast<std::size_t>(in.gcount()));
  return bytes;
}

// Watches a log as it grows for a mark, reading each byte once.
class MarkWatch {
 public:
  MarkWatch(fs::path path, std::string mark) : path_(std::move(path)), mark_(std::move(mark)) {}
  bool seen() {
    if (seen_) return true;
    std::ifstream in(path_, std::ios::binary);
    in.seekg(static_cast<std::streamoff>(read_));
    char chunk[1 << 16];
    while (!seen_ && in.read(chunk, sizeof chunk).gcount() > 0) {
      const auto got = static_cast<std::size_t>(in.gcount());
      read_ += got;
      tail_.append(chunk, got);
      seen_ = tail_.find(mark_) != std::string::npos;
      // What may still begin a mark that the next bytes end.
      if (tail_.size() >= mark_.size()) tail_.erase(0, tail_.size() - (mark_.size() - 1));
    }
    return seen_;
  }

 private:
  fs::path path_;
  std::string mark_;
  std::uint64_t read_ = 0;
  std::string tail_;
  bool seen_ = false;
};

// True when the file is there and not empty.
bool holdsAnything(const fs::path& path) {
  std::error_code error;
  const std::uintmax_t size = fs::file_size(path, error);
  return !error && size > 0;
}

// Waits for the child until Deadline; its end when it ended.
std::optional<process::ChildEnd> waitUntil(process::Child& child, Clock::time_point deadline) {
  for (;;) {
    // The child is polled before the clock is read, so even a deadline already past gets one poll,
    // and an exit at the last moment counts as an exit.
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
    // SIGKILL cannot be caught, so this wait is for collecting the child; after it nothing more is
    // written to the logs.
    qemu.wait();
  }
}

// A value in QEMU's option syntax, where a comma ends the value unless
// doubled: a path with a comma is then still one path.
std::string optionValue(const std::string& text) {
  std::string out;
  for (char c : text) out += c == ',' ? std::string(",,") : std::string(1, c);
  return out;
}

// QEMU's own gdb stub on the loopback address, the machine held before its
// first instruction.
std::vector<std::string> gdbArguments(const QemuSetup& setup) {
  if (!setup.gdbPort) return {};
  return {"-gdb", "tcp:127.0.0.1:" + std::to_string(*setup.gdbPort), "-S"};
}

// Where the files of a boot are: for the boot itself, and for boot.sh.
struct BootFiles {
  std::string dir;         // ending in a slash
  std::string flashImage;  // the CODE image
  std::string traceLog;    // QEMU's trace log, the filter's FIFO when there is one
};

// The command line of one boot. Every path reaches QEMU as a whole
// option value: the logs are chardev files like the event stream, rather
// than "file:" short forms that take a path as it is, so that every path
// is written in the one syntax, its commas doubled.
std::vector<std::string> qemuArguments(const QemuSetup& setup, const BootFiles& files) {
  const std::string dir = optionValue(files.dir);
  const std::pair<const char*, std::string> options[] = {
      {"-machine", "q35"},
      {"-net", "none"},
      {"-display", "none"},
      {"-monitor", "none"},
      {"-chardev", "file,id=velkor-serial,path=" + dir + "serial.log"},
      {"-serial", "chardev:velkor-serial"},
      {"-drive", "if=pflash,format=raw,unit=0,readonly=on,file=" + optionValue(files.flashImage)},
      {"-drive", "if=pflash,format=raw,unit=1,file=" + dir + "vars.fd"},
      {"-chardev", "file,id=velkor-console,path=" + dir + "console.log"},
      {"-device", "isa-debugcon,chardev=velkor-console,iobase=0x402"},
      {"-chardev", "file,id=velkor-events,path=" + dir + "events.bin"},
      {"-device", "isa-debugcon,chardev=velkor-events,iobase=" + std::to_string(VELKOR_EVENT_PORT)},
      {"-device", "isa-debug-exit,iobase=0xf4,iosize=0x04"},
      {"-fw_cfg", std::string("name=") + VELKOR_WIRE_FILE_NAME + ",file=" + dir + "scenario.bin"},
      {"-trace", "memory_region_ops_read"},
      {"-trace", "memory_region_ops_write"},
      {"-D", files.traceLog},
  };
  std::vector<std::string> args = {setup.qemu, "-no-reboot"};
  for (const auto& [option, value] : options) {
    args.push_back(option);
    args.push_back(value);
  }
  for (std::string& arg : gdbArguments(setup)) args.push_back(std::move(arg));
  return args;
}

// The files of the boot in WorkDir, its trace going to the filter's FIFO.
BootFiles filesOfBoot(const QemuSetup& setup, const fs::path& workDir) {
  return {workDir.string() + "/", setup.flashImage, (workDir / kTraceFifo).string()};
}

// The files as boot.sh names them: in the directory they are kept in, the
// flash image too when it was made beside them, and the whole trace in
// ports.log, as a boot by hand has no filter.
BootFiles filesOfScript(const QemuSetup& setup, const fs::path& workDir) {
  const fs::path dir = setup.scriptDir.empty() ? workDir : setup.scriptDir;
  const fs::path image = fs::path(setup.flashImage).parent_path() == workDir
                             ? dir / fs::path(setup.flashImage).filename()
                             : fs::path(setup.flashImage);
  return {dir.string() + "/", image.string(), (dir / "ports.log").string()};
}

// A word of the command line for a POSIX shell: in single quotes, a quote
// in it closed, escaped and reopened.
std::string shellWord(const std::string& word) {
  std::string quoted = "'";
  // The word it's becomes 'it'\''s': close the quotes, add an escaped quote, open them again.
  for (char c : word) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

// The exit status QEMU's debug-exit device gives for the value written.
constexpr int qemuExitStatus(unsigned code) { return static_cast<int>(code << 1 | 1u); }

// boot.sh: the same boot again, by hand, from the files in WorkDir. It
// exits 0 when the board PEIM ended the machine at the end of its report,
// as the run did, and says in a line why it did not otherwise.
void writeBootScript(const std::vector<std::string>& args, const fs::path& workDir) {
  std::string script = "#!/bin/sh\n# The boot velkor-sim ran; the board PEIM's events go to events.bin.\n";
  // One option a line, with its value.
  for (std::size_t i = 0; i < args.size(); ++i) {
    script += (i == 0 ? "" : args[i].starts_with("-") ? " \\\n  " : " ") + shellWord(args[i]);
  }
  script += "\nstatus=$?\n"
            "case $status in\n"
            "  " + std::to_string(qemuExitStatus(QEMU_EXIT_DONE)) + ") exit 0 ;;\n"
            "  " + std::to_string(qemuExitStatus(QEMU_EXIT_FAILED)) +
            ") echo \"boot.sh: the board PEIM could not play the scenario; events.bin says why\" >&2; exit 1 ;;\n"
            "  *) echo \"boot.sh: QEMU ended with status $status, not by the board PEIM\" >&2; exit \"$status\" ;;\n"
            "esac\n";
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
  // Zero needs its own test because 0 % 4096 is 0. A size of 8192 passes as two sectors, while
  // 8193 leaves 1 and is refused.
  if (varsBytes == 0 || varsBytes % kFlashSector != 0) {
    throw FirmwareError(path + ": a VARS image is a whole number of 4 KiB flash sectors, and this one holds " +
                        std::to_string(varsBytes) + " bytes");
  }
  // The limit is inclusive: VARS and CODE that add up to exactly 8388608 bytes still fit.
  if (varsBytes + codeBytes > kSystemFlashBytes) {
    throw FirmwareError(path + ": " + std::to_string(varsBytes) + " bytes of VARS beside " +
                        std::to_string(codeBytes) + " bytes of CODE exceed the 8 MiB of system flash");
  }
}

namespace {

// Where a boot's own files go in WorkDir: ones a kept directory may still
// hold of an earlier boot are removed first, so that every log is this
// boot's alone and is made afresh rather than written through what is there.
void clearBootFiles(const fs::path& workDir) {
  std::error_code ignored;
  for (const char* name : {"events.bin", "console.log", "serial.log", "ports.log", "qemu.log"}) {
    fs::remove(workDir / name, ignored);
  }
  fs::remove(workDir / kTraceFifo, ignored);
}

void writeInputs(const QemuSetup& setup, const std::vector<std::uint8_t>& scenario, const fs::path& workDir) {
  try {
    formats::writeFileAtomic(workDir / "vars.fd", setup.vars);
    formats::writeFileAtomic(workDir / "scenario.bin", scenario);
  } catch (const formats::FormatError& e) {
    throw FirmwareError(e.what());
  }
}

std::string sizeText(std::uint64_t bytes) {
  return bytes % formats::kMiB == 0 ? std::to_string(bytes / formats::kMiB) + " MiB"
                                    : std::to_string(bytes / 1024) + " KiB";
}

// The guest's logs that have passed their bounds are cut to them; says of
// the first what was written to it, or nothing when all are within them.
std::string cutFloodedLogs(const fs::path& workDir, std::uint64_t maxLogBytes) {
  const struct {
    const char* name;
    const char* what;
    std::uint64_t most;
  } logs[] = {{"console.log", "the debug console", maxLogBytes},
              {"serial.log", "the serial port", maxLogBytes},
              {"events.bin", "the event port", std::min(maxLogBytes, kMaxEventStreamBytes)}};
  std::string first;
  for (const auto& [name, what, most] : logs) {
    std::error_code error;
    const std::uintmax_t size = fs::file_size(workDir / name, error);
    if (error || size <= most) continue;
    fs::resize_file(workDir / name, most, error);
    if (first.empty()) first = "more than " + sizeText(most) + " to " + what + " (" + name + ")";
  }
  return first;
}

}  // namespace

QemuBoot bootScenario(const QemuSetup& setup, const std::vector<std::uint8_t>& scenario, const fs::path& workDir) {
  writeInputs(setup, scenario, workDir);
  clearBootFiles(workDir);

  process::ProgramStart program;
  program.command = qemuArguments(setup, filesOfBoot(setup, workDir));
  writeBootScript(qemuArguments(setup, filesOfScript(setup, workDir)), workDir);
  program.output = (workDir / "qemu.log").string();
  program.errorToOutput = true;
  PortTraceFilter trace(workDir / kTraceFifo, workDir / "ports.log");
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
  MarkWatch bds(workDir / "serial.log", kBdsMark);
  bool signOfLife = false;
  for (;;) {
    if (const auto end = waitUntil(*qemu, std::min(deadline, Clock::now() + std::chrono::milliseconds(200)))) {
      boot.end = BootEnd::Exited;
      boot.exitStatus = end->exited ? end->exitCode : -1;
      break;
    }
    boot.flooded = cutFloodedLogs(workDir, setup.maxLogBytes);
    if (!boot.flooded.empty()) {
      boot.end = BootEnd::Flooded;
      stop(*qemu);
      break;
    }
    if (bds.seen()) {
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
  // What was written between the last look and the end is cut too, and the run says so.
  const std::string late = cutFloodedLogs(workDir, setup.maxLogBytes);
  if (boot.flooded.empty()) boot.flooded = late;
  boot.seconds = std::chrono::duration<double>(Clock::now() - start).count();
  boot.traceLinesCut = trace.finish();
  boot.qemuOutput = headOf(program.output, kMaxQemuOutputBytes);
  return boot;
}

}  // namespace velkor::realcore
