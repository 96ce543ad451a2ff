// One headless boot of a flash image under qemu-system-i386 (q35, no
// network, a private copy of the variable store), with the scenario in
// fw_cfg, the debug console, the board PEIM's event records and QEMU's
// port trace captured, bounded by a timeout, stopped early once the
// firmware reaches BDS, which the board PEIM should have prevented by
// ending the machine in PEI, and stopped when the board PEIM has given no
// sign of life by a deadline much shorter than the timeout.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace velkor::realcore {

// How long a boot may run before the board PEIM's first event record,
// which it writes on entry: well past what the slowest image needs on a
// starved machine (the README gives the figures), so that a boot showing
// nothing by then is not merely slow but stuck before the board PEIM (in
// the reset path, SEC or the PEI core), and waiting the whole timeout for
// it tells nothing more.
inline constexpr std::chrono::milliseconds kFirstSignDeadline{30000};

// The most a boot may write to the debug console and the serial port,
// checked as it runs: a boot of
// the board PEIM writes a few KiB, a DEBUG build of the platform some
// hundreds; a firmware that prints without end is stopped and its log cut.
inline constexpr std::uint64_t kMaxLogBytes = 64ull << 20;
// The most of the board PEIM's event stream: its records of a boot take
// about 1 KiB, and each record read back is a line of the report.
inline constexpr std::uint64_t kMaxEventStreamBytes = 1ull << 20;
// Of what QEMU itself printed, the most read back.
inline constexpr std::size_t kMaxQemuOutputBytes = 4096;

// The files a boot makes in its directory; gdb.cmd only a boot held for gdb.
inline constexpr const char* kBootFileNames[] = {"vars.fd",    "scenario.bin", "boot.sh",   "qemu.log", "serial.log",
                                                 "console.log", "events.bin",  "ports.log", "gdb.cmd"};

struct QemuSetup {
  std::string qemu = "qemu-system-i386";
  std::string flashImage;    // the CODE image with the modules in it
  std::vector<std::uint8_t> vars;  // the VARS image, written afresh for each boot
  // Only a guard against a boot that hangs: a boot that runs the board PEIM
  // ends in PEI within seconds, and even stock OVMF, which goes on to BDS,
  // ends well inside it on a loaded machine (the README gives the figures).
  std::chrono::milliseconds timeout{90000};
  // From QEMU's start to the board PEIM's first event record.
  std::chrono::milliseconds firstSignDeadline = kFirstSignDeadline;
  // The most of the debug console and the serial port; the event stream
  // has kMaxEventStreamBytes, or this when it is less.
  std::uint64_t maxLogBytes = kMaxLogBytes;
  // Where the boot's files stay afterwards: the scenario, the VARS copy,
  // the logs and boot.sh; empty: a scratch directory, removed.
  std::filesystem::path keepDir;
  // Where boot.sh names the boot's files: the directory they are moved to
  // after the boot; empty: where they are made.
  std::filesystem::path scriptDir;
  // With a port, QEMU serves gdb on 127.0.0.1:PORT and holds the machine
  // before its first instruction until gdb lets it go; then neither
  // deadline applies, the time being the debugger's.
  std::optional<std::uint16_t> gdbPort;
  // Called with WorkDir once QEMU has started.
  std::function<void(const std::filesystem::path&)> onStarted;
};

enum class BootEnd {
  Exited,      // QEMU ended by itself
  ReachedBds,  // stopped: the firmware got past PEI
  TimedOut,    // stopped: nothing ended it in time
  NoProgress,  // stopped: no event record from the board PEIM by the first-sign deadline
  Flooded,     // stopped: a log the guest writes passed QemuSetup::maxLogBytes
};

struct QemuBoot {
  BootEnd end = BootEnd::Exited;
  int exitStatus = -1;  // when Exited
  double seconds = 0;
  std::filesystem::path console;    // the debug console's bytes
  std::filesystem::path events;     // the board PEIM's event records
  std::filesystem::path portTrace;  // QEMU's memory-region trace
  std::string qemuOutput;           // what QEMU itself printed, its first kMaxQemuOutputBytes
  // What the guest wrote past maxLogBytes to, when it did, which was cut:
  // "more than 64 MiB to the debug console (console.log)".
  std::string flooded;
  std::uint64_t traceLinesCut = 0;  // of the port trace, past kMaxKeptTraceLines
};

// Reads a VARS image the user names, bounded like any flash image; throws
// FirmwareError naming the file.
std::vector<std::uint8_t> readVarsImage(const std::string& path);

// Refuses, before QEMU starts, a VARS image that QEMU would not map beside a
// CODE image of codeBytes: a pflash device is a non-zero number of 4 KiB
// sectors, and the system flash holds at most 8 MiB. Throws FirmwareError
// naming the file, so that a bad input is never taken for a boot that
// disagrees with the native run.
void checkVarsFits(const std::string& path, std::uint64_t varsBytes, std::uint64_t codeBytes);

// A word of a command line for a POSIX shell, quoted where it needs to be.
std::string shellQuote(const std::string& word);

// Boots once in WorkDir, which must exist and receives the logs and
// boot.sh, a script holding the boot's QEMU command line. The logs of an
// earlier boot there are replaced, never written through. A QEMU that
// cannot be started is a FirmwareError.
QemuBoot bootScenario(const QemuSetup& setup, const std::vector<std::uint8_t>& scenario,
                      const std::filesystem::path& workDir);

}  // namespace velkor::realcore
