// The image built for debugging under gdb: `velkor-sim --image
// image/noopt/VelkorPei.efi --gdb 0` driven by Debian's gdb in batch mode
// with that image's own VelkorPei.debug. Stopped where a function's locals
// all hold their values, `info locals` shows each local that `info scope`
// lists for the function, with its value and none optimised out. Every
// program runs under `timeout`, so a hang fails the row.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "tests/emu/GdbServerPort.h"
#include "tests/support/ProgramRun.h"

namespace velkor::test {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

constexpr const char* kSeconds = "60";
constexpr const char* kLocalsMark = "--- locals ---";
constexpr const char* kScopeMark = "--- scope ---";
constexpr const char* kEndMark = "--- end ---";

// The text between two marks that the session echoed.
std::string between(const std::string& transcript, const std::string& from, const std::string& to) {
  const size_t start = transcript.find(from + "\n");
  const size_t end = transcript.find(to + "\n", start);
  if (start == std::string::npos || end == std::string::npos) return "";
  return transcript.substr(start + from.size() + 1, end - start - from.size() - 1);
}

// The locals that `info scope` lists: its symbols at negative offsets from
// the frame base, the arguments lying above it.
std::vector<std::string> scopeLocals(const std::string& scope) {
  std::vector<std::string> names;
  std::istringstream lines(scope);
  for (std::string line; std::getline(lines, line);) {
    const std::string symbol = "Symbol ";
    if (!line.starts_with(symbol) || line.find("offset 0+-") == std::string::npos) continue;
    names.push_back(line.substr(symbol.size(), line.find(' ', symbol.size()) - symbol.size()));
  }
  return names;
}

struct LocalsStop {
  const char* name;
  const char* function;                 // whose locals are shown
  std::vector<std::string> reachIt;     // after `target remote`: to a stop in that function's frame
  std::vector<std::string> gdbShows;    // lines among its locals
};

void PrintTo(const LocalsStop& s, std::ostream* os) { *os << s.name; }

// The default scenario: a normal boot with the gate open, registers 0x10
// and 0x00 holding 0x0f and 0x07.
const LocalsStop kStops[] = {
    {"VelkorPeiInitBeforeTheNormalPath",
     "VelkorPeiInit",
     {"break RunNormalPath", "continue", "up"},
     {"Status = 0", "IsFirstBoot = 0 '\\000'", "Smbus = 0x20140", "BootMode = 0", "BootModeStatus = 0"}},
    {"ReadLevelNibbleRightAfterTheRead",
     "ReadLevelNibble",
     {"break ControllerReadByte if Register == 16", "continue", "finish"},
     {"Byte = 15 '\\017'"}},
};

class GdbLocals : public ::testing::TestWithParam<LocalsStop> {};

TEST_P(GdbLocals, InfoLocalsShowsEveryLocalWithItsValue) {
  const LocalsStop& stop = GetParam();
  BackgroundProgram sim({TIMEOUT, kSeconds, VELKOR_SIM, "--image", VELKOR_NOOPT_IMAGE_EFI, "--gdb", "0"});
  const int port = gdbServerPort(sim);
  ASSERT_NE(port, 0) << sim.finish().err;
  std::vector<std::string> gdb = {TIMEOUT, kSeconds, GDB, "-batch", "-nx", VELKOR_NOOPT_IMAGE_DEBUG,
                                  "-ex", "target remote 127.0.0.1:" + std::to_string(port)};
  std::vector<std::string> commands = stop.reachIt;
  for (const std::string& command :
       {"echo " + std::string(kLocalsMark) + "\\n", std::string("info locals"),
        "echo " + std::string(kScopeMark) + "\\n", "info scope " + std::string(stop.function),
        "echo " + std::string(kEndMark) + "\\n", std::string("continue")}) {
    commands.push_back(command);
  }
  for (const std::string& command : commands) {
    gdb.push_back("-ex");
    gdb.push_back(command);
  }
  const ProgramResult debugger = runProgram(gdb);
  const ProgramResult run = sim.finish();
  const std::string transcript = debugger.both();
  ASSERT_EQ(debugger.exitCode, 0) << transcript;

  const std::string locals = "\n" + between(transcript, kLocalsMark, kScopeMark);
  const std::vector<std::string> names = scopeLocals(between(transcript, kScopeMark, kEndMark));
  EXPECT_FALSE(names.empty()) << "info scope lists no local of " << stop.function << ":\n" << transcript;
  for (const std::string& name : names) EXPECT_THAT(locals, HasSubstr("\n" + name + " = ")) << transcript;
  EXPECT_THAT(locals, Not(HasSubstr("<optimized out>"))) << transcript;
  for (const std::string& line : stop.gdbShows) EXPECT_THAT(locals, HasSubstr(line + "\n")) << transcript;
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_THAT(run.out, HasSubstr("VELKOR_CMOS = 0xf7")) << run.out;
}

INSTANTIATE_TEST_SUITE_P(Stops, GdbLocals, ::testing::ValuesIn(kStops),
                         [](const auto& info) { return std::string(info.param.name); });

// At the first stop, before the entry point's prologue, its arguments
// read as the PEI core passed them, and the backtrace ends cleanly (gdb
// stops at a program's entry point).
TEST(GdbFirstStop, ShowsTheEntryPointsArguments) {
  BackgroundProgram sim({TIMEOUT, kSeconds, VELKOR_SIM, "--image", VELKOR_NOOPT_IMAGE_EFI, "--gdb", "0"});
  const int port = gdbServerPort(sim);
  ASSERT_NE(port, 0) << sim.finish().err;
  const ProgramResult debugger =
      runProgram({TIMEOUT, kSeconds, GDB, "-batch", "-nx", VELKOR_NOOPT_IMAGE_DEBUG, "-ex",
                  "target remote 127.0.0.1:" + std::to_string(port), "-ex", "info args", "-ex", "bt"});
  const ProgramResult run = sim.finish();
  const std::string transcript = debugger.both();
  EXPECT_EQ(debugger.exitCode, 0) << transcript;
  EXPECT_THAT(transcript, HasSubstr("FileHandle = 0x0\nPeiServices = 0x20000\n"));
  EXPECT_THAT(transcript, HasSubstr("#0  _ModuleEntryPoint (FileHandle=0x0, PeiServices=0x20000) at "));
  EXPECT_THAT(transcript, Not(HasSubstr("error reading variable")));
  EXPECT_THAT(transcript, Not(HasSubstr("Backtrace stopped")));
  EXPECT_EQ(run.exitCode, 0) << run.err;
}

}  // namespace
}  // namespace velkor::test
