// gdb against `velkor-sim --image VelkorPei.efi --gdb 0`: Debian's gdb in
// batch mode, with VelkorPei.debug, runs one session per row, and the
// report velkor-sim prints at the end shows what the session did to the
// run. Every program runs under `timeout`, so a hang fails the row.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/ProgramRun.h"

namespace velkor::test {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

constexpr const char* kSeconds = "60";

std::string slurp(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// velkor-sim --gdb started in the background: the port of the line saying
// the server waits, or 0 once velkor-sim has said something else or the
// deadline passed.
int waitForPort(const BackgroundProgram& sim) {
  const std::regex line(R"(^velkor-sim: waiting for gdb on 127\.0\.0\.1:([0-9]+), stopped before the entry point\n$)");
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (std::chrono::steady_clock::now() < deadline) {
    const std::string err = sim.errSoFar();
    std::smatch match;
    if (std::regex_match(err, match, line)) return std::stoi(match[1]);
    if (!err.empty() && err.back() == '\n') return 0;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return 0;
}

// The number of the line of the module's policy that holds Text.
std::string policyLine(const std::string& text) {
  std::istringstream source(slurp(VELKOR_SOURCE_DIR "/module/VelkorPolicy.cpp"));
  int number = 0;
  for (std::string line; std::getline(source, line);) {
    ++number;
    if (line.find(text) != std::string::npos) return std::to_string(number);
  }
  return "0";
}

const std::string kReadLevelNibbleLine = policyLine("if (EFI_ERROR(ControllerReadByte(Smbus, Register, &Byte))) {");

struct Session {
  const char* name;
  std::vector<std::string> commands;      // after `target remote`
  std::vector<std::string> gdbSays;       // in gdb's output
  std::vector<std::string> gdbNeverSays;  // not in gdb's output
  std::vector<std::string> reportSays;    // empty: the report of a run without gdb
};

void PrintTo(const Session& s, std::ostream* os) { *os << s.name; }

// The default scenario reads the level's nibbles from registers 0x10
// (0x0f) and 0x00 (0x07): level 0xf7.
const Session kSessions[] = {
    {"BreakInInitShowsItsSourceLineAndBacktrace",
     {"break VelkorPeiInit", "continue", "bt"},
     {"Breakpoint 1, VelkorPeiInit (", "#0  VelkorPeiInit (", "at " VELKOR_SOURCE_DIR "/module/VelkorPolicy.cpp:"},
     {},
     {}},
    {"BacktraceGoesThroughTheModulesFrames",
     {"break ControllerReadByte if Register == 0", "continue", "bt"},
     {"#0  ControllerReadByte (Smbus=0x20140, Register=0 '\\000'", "in ReadLevelNibble (", "in RunNormalPath (",
      "VelkorPeiInit ("},
     {},
     {}},
    {"NextStepsOverARegisterRead",
     {"break ReadLevelNibble", "continue", "next", "next", "info registers eip"},
     {"if (EFI_ERROR(ControllerReadByte(Smbus, Register, &Byte))) {", "<ReadLevelNibble("},
     {"ControllerAccess.cpp", "ControllerExecute"},
     {}},
    {"BreakByLineStopsThereForEachRead",
     {"break VelkorPolicy.cpp:" + kReadLevelNibbleLine, "continue", "continue", "info args"},
     {"Breakpoint 1, ReadLevelNibble (Smbus=0x20140, Register=16 '\\020')",
      "Breakpoint 1, ReadLevelNibble (Smbus=0x20140, Register=0 '\\000')"},
     {},
     {}},
    {"FinishReturnsTheReadsStatus",
     {"break ControllerReadByte", "continue", "finish", "x/2xw $esp"},
     {"in ClearRegister13Bit4 (Smbus=0x20140) at", "Value returned is $1 = 0"},
     {},
     {}},
    {"ByteChangedInMemoryAfterTheReadBecomesTheLevel",
     {"break ControllerReadByte if Register == 0", "continue", "set $byte = Value", "finish",
      "set var *(unsigned char *)$byte = 0x0b", "continue"},
     {"exited normally"},
     {},
     {"level 0xfb recorded", "CMOS 0xcf (VELKOR_CMOS): 0x00 -> 0xfb", "smbus read  a=1f c=00 -> 0x07"}},
    {"StatusChangedInEaxAfterTheReadLeavesNoLevel",
     {"break ControllerReadByte if Register == 0", "continue", "finish", "set $eax = 0x80000007", "continue"},
     {"exited normally"},
     {},
     {"no valid level, nothing recorded", "CMOS 0xcf (VELKOR_CMOS): 0x00 -> 0x00  (unchanged)"}},
    {"DetachMidRunLetsTheRunFinish", {"break VelkorPeiInit", "continue", "detach"}, {"detached"}, {}, {}},
    {"DisconnectMidRunLetsTheRunFinish", {"break ReadLevelNibble", "continue", "disconnect"}, {}, {}, {}},
    {"KillMidRunLetsTheRunFinish", {"break VelkorPeiInit", "continue", "kill"}, {"killed"}, {}, {}},
};

// Each stop that gdb reports as "at FILE:N" followed by "N<tab>TEXT" must
// show line N of FILE as it is: the debug copy's lines are the sources'.
void expectStopsShowTheirSourceLines(const std::string& transcript) {
  const std::regex stop(R"( at (/[^:\n]+):([0-9]+)\n([0-9]+)\t([^\n]*)\n)");
  int stops = 0;
  for (auto it = std::sregex_iterator(transcript.begin(), transcript.end(), stop); it != std::sregex_iterator(); ++it) {
    const std::smatch& m = *it;
    if (m[2] != m[3]) continue;
    std::istringstream source(slurp(m[1].str()));
    std::string line;
    for (int n = 0; n < std::stoi(m[2]) && std::getline(source, line); ++n) {
    }
    EXPECT_EQ(m[4].str(), line) << m[1] << ":" << m[2];
    ++stops;
  }
  EXPECT_GT(stops, 0) << "gdb showed no source line:\n" << transcript;
}

class GdbSession : public ::testing::TestWithParam<Session> {};

TEST_P(GdbSession, RunsAndTheReportShowsItsEffect) {
  const Session& session = GetParam();
  const ProgramResult plain = runProgram({TIMEOUT, kSeconds, VELKOR_SIM, "--image", VELKOR_IMAGE_EFI});
  ASSERT_EQ(plain.exitCode, 0) << plain.err;

  BackgroundProgram sim({TIMEOUT, kSeconds, VELKOR_SIM, "--image", VELKOR_IMAGE_EFI, "--gdb", "0"});
  const int port = waitForPort(sim);
  ASSERT_NE(port, 0) << sim.finish().err;
  std::vector<std::string> gdb = {TIMEOUT, kSeconds, GDB, "-batch", "-nx", VELKOR_IMAGE_DEBUG,
                                  "-ex", "target remote 127.0.0.1:" + std::to_string(port)};
  for (const std::string& command : session.commands) {
    gdb.push_back("-ex");
    gdb.push_back(command);
  }
  const ProgramResult debugger = runProgram(gdb);
  const ProgramResult run = sim.finish();
  const std::string transcript = debugger.both();

  EXPECT_EQ(debugger.exitCode, 0) << transcript;
  EXPECT_THAT(transcript, HasSubstr("_ModuleEntryPoint (")) << "gdb did not see the stop before the entry point";
  for (const std::string& text : session.gdbSays) EXPECT_THAT(transcript, HasSubstr(text));
  for (const std::string& text : session.gdbNeverSays) EXPECT_THAT(transcript, Not(HasSubstr(text)));
  expectStopsShowTheirSourceLines(transcript);
  EXPECT_EQ(run.exitCode, 0) << run.err << "\ngdb:\n" << transcript;
  if (session.reportSays.empty()) {
    EXPECT_EQ(run.out, plain.out) << "gdb:\n" << transcript;
  } else {
    for (const std::string& text : session.reportSays) EXPECT_THAT(run.out, HasSubstr(text)) << transcript;
  }
}

INSTANTIATE_TEST_SUITE_P(Sessions, GdbSession, ::testing::ValuesIn(kSessions),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(GdbServer, APortInUseIsOneLine) {
  const int busy = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(bind(busy, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  ASSERT_EQ(listen(busy, 1), 0);
  socklen_t length = sizeof address;
  getsockname(busy, reinterpret_cast<sockaddr*>(&address), &length);
  const std::string port = std::to_string(ntohs(address.sin_port));

  const ProgramResult run =
      runProgram({TIMEOUT, kSeconds, VELKOR_SIM, "--image", VELKOR_IMAGE_EFI, "--gdb", port});
  close(busy);
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_EQ(run.err, "velkor-sim: cannot listen for gdb on 127.0.0.1:" + port + ": Address already in use\n");
  EXPECT_EQ(run.out, "");
}

}  // namespace
}  // namespace velkor::test
