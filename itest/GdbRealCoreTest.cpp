// gdb on the module in a real PEI core: `velkor-sim --firmware ... --gdb 0
// --keep DIR` held for gdb, then Debian's gdb in batch mode with the
// command file velkor-sim wrote, and nothing else to find the module: each
// row a session in Debian's OVMF or the EDK2 DEBUG platform, with the
// module after memory (shadowed), before memory (in place, TE) or built
// for debugging. Then the boot goes on to velkor-sim's usual report,
// marked as debugged. Every program runs under `timeout`, so that a hang
// fails the row; ports and directories are each row's own.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cctype>
#include <chrono>
#include <filesystem>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/ProgramRun.h"

namespace velkor::test {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

constexpr const char* kSeconds = "90";
constexpr const char* kAttach = "velkor-sim: attach with: gdb -q -x ";

struct Platform {
  const char* code;
  const char* vars;
};
const Platform kDebian = {VELKOR_OVMF_CODE, VELKOR_OVMF_VARS};
const Platform kDebugPlatform = {VELKOR_EDK2_CODE, VELKOR_EDK2_VARS};

struct Session {
  const char* name;
  Platform platform;
  std::vector<std::string> boot;     // velkor-sim's options beside --firmware and --vars
  std::vector<std::string> gdb;      // after the command file has attached
  std::vector<std::string> gdbShows;  // regular expressions, each found in gdb's transcript
  bool unoptimised = false;           // no value gdb shows is optimised out
};

void PrintTo(const Session& s, std::ostream* os) { *os << s.name; }

const std::string kScenario = std::string(VELKOR_SCENARIO_DIR) + "/first-boot.json";

// The line gdb gives a breakpoint set in VelkorPeiInit must be the line it
// stops at when the core calls it: a wrong load address never stops there.
const char* kStopsAtItsLine =
    R"(Breakpoint 1 at 0x[0-9a-f]+: file [^\n]*/module/VelkorPolicy\.cpp, line ([0-9]+)\.\n+)"
    R"(Breakpoint 1, VelkorPeiInit \(PeiServices=0x[0-9a-f]+, [^\n]*\) at [^\n]*/module/VelkorPolicy\.cpp:\1\n)";

const Session kSessions[] = {
    {"PE32 after memory in Debian's OVMF: break, source line, next over PEI services, finish into the core",
     kDebian,
     {},
     {"break VelkorPeiInit", "continue", "next", "next", "next", "next", "bt 1", "finish", "detach"},
     {kStopsAtItsLine,
      // Over LocatePpi, a call into the core, and still in the module.
      R"(LocatePpi\(Services, &gEfiPeiReadOnlyVariable2PpiGuid[^\n]*\n([0-9]+\t[^\n]*\n)+#0  VelkorPeiInit \()",
      // Back in the core, which gdb has no symbols for.
      R"(\n0x[0-9a-f]+ in \?\? \(\)\nValue returned is \$1 = 0\n)"}},
    {"PE32 after memory in the EDK2 DEBUG platform: break, source line, bt",
     kDebugPlatform,
     {},
     {"break VelkorPeiInit", "continue", "bt 1", "detach"},
     {kStopsAtItsLine, R"(#0  VelkorPeiInit \(PeiServices=0x[0-9a-f]+)"}},
    {"TE before memory, a-priori, in Debian's OVMF: break, source line",
     kDebian,
     {"--before-memory", "--ffs", VELKOR_TE_FFS},
     {"break VelkorPeiInit", "continue", "detach"},
     {kStopsAtItsLine}},
    {"the unoptimised file after memory in the EDK2 DEBUG platform: locals, the HOB, a watchpoint on its level",
     kDebugPlatform,
     {"--ffs", VELKOR_NOOPT_FFS},
     {"break VelkorPeiInit", "continue", "info locals", "break RecordLevel", "continue", "x/72xb Hob",
      "watch -l Hob->Level", "continue", "delete", "detach"},
     {R"(\nIsFirstBoot = [^\n]+\n)", R"(\nSetupSize = [0-9]+\n)",
      // A first boot records 0x7f.
      R"(Breakpoint 2, RecordLevel \(Hob=0x[0-9a-f]+, Level=127 '\\177'\))",
      // The GUID HOB's header: type 4, length 72, reserved 0.
      R"(\n0x[0-9a-f]+:\t0x04\t0x00\t0x48\t0x00\t0x00\t0x00\t0x00\t0x00\n)",
      R"(Hardware watchpoint 3: -location Hob->Level\n)",
      R"(\nOld value = [0-9]+ '[^\n]*'\nNew value = 127 '\\177'\n)",
      R"(RecordLevel \(Hob=0x[0-9a-f]+, Level=127 '\\177'\) at [^\n]*/module/VelkorPolicy\.cpp)"},
     true},
};

// The command file named by velkor-sim's line, or "" once it has ended or
// 60 seconds passed without it.
std::string commandFile(const BackgroundProgram& sim) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (std::chrono::steady_clock::now() < deadline) {
    for (const std::string& line : linesOf(sim.errSoFar())) {
      if (line.starts_with(kAttach)) {
        std::string path = line.substr(std::string(kAttach).size());
        return path.size() >= 2 && path.front() == '\'' ? path.substr(1, path.size() - 2) : path;
      }
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return "";
}

class GdbInTheRealCore : public ::testing::TestWithParam<Session> {};

TEST_P(GdbInTheRealCore, StopsInTheModule) {
  const Session& s = GetParam();
  ScratchDirectory keep;
  std::vector<std::string> sim = {TIMEOUT, kSeconds, VELKOR_SIM, "--firmware", s.platform.code,
                                  "--vars", s.platform.vars, "--gdb", "0", "--keep", keep.path().string()};
  sim.insert(sim.end(), s.boot.begin(), s.boot.end());
  sim.push_back(kScenario);
  BackgroundProgram held(sim);
  const std::string file = commandFile(held);
  ASSERT_FALSE(file.empty()) << held.errSoFar();
  EXPECT_EQ(file, (keep.path() / "gdb.cmd").string());

  std::vector<std::string> gdb = {TIMEOUT, kSeconds, GDB, "-nx", "-q", "-batch", "-x", file};
  for (const std::string& command : s.gdb) {
    gdb.push_back("-ex");
    gdb.push_back(command);
  }
  const ProgramResult session = runProgram(gdb);
  const std::string transcript = session.both();
  if (s.unoptimised) {
    EXPECT_THAT(transcript, Not(HasSubstr("<optimized out>")));
  }
  for (const std::string& shown : s.gdbShows) {
    EXPECT_TRUE(std::regex_search(transcript, std::regex(shown))) << "no " << shown << " in:\n" << transcript;
  }

  // gdb gone, the boot ends as usual, its report saying it was debugged.
  const ProgramResult report = held.finish();
  EXPECT_TRUE(report.exited);
  EXPECT_EQ(report.exitCode, 0) << report.both();
  EXPECT_THAT(report.out, HasSubstr("\n  DEBUGGED: the boot ran under gdb"));
  EXPECT_THAT(report.out, Not(HasSubstr("PROBLEM")));
}

INSTANTIATE_TEST_SUITE_P(Sessions, GdbInTheRealCore, ::testing::ValuesIn(kSessions),
                         [](const ::testing::TestParamInfo<Session>& info) {
                           std::string name;
                           for (const char* c = info.param.name; *c != 0 && *c != ':'; ++c) {
                             name += std::isalnum(static_cast<unsigned char>(*c)) ? *c : '_';
                           }
                           return name;
                         });

// Symbols of another build would put every breakpoint where the module
// never runs: the unoptimised file beside the shipped image's link is
// refused in one line before anything boots.
TEST(GdbInTheRealCore, RefusesSymbolsOfAnotherBuild) {
  ScratchDirectory dir;
  const std::filesystem::path ffs = dir.path() / "VelkorPei.ffs";
  std::filesystem::copy_file(VELKOR_NOOPT_FFS, ffs);
  std::filesystem::copy_file(VELKOR_IMAGE_DEBUG, dir.path() / "VelkorPei.debug");
  const ProgramResult run = runProgram({TIMEOUT, kSeconds, VELKOR_SIM, "--firmware", VELKOR_OVMF_CODE, "--ffs",
                                        ffs.string(), "--gdb", "0", kScenario});
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_EQ(run.err, "velkor-sim: error: " + (dir.path() / "VelkorPei.debug").string() + ": not the link of the image in " +
                         ffs.string() + ": its code or entry point lies elsewhere, so gdb would stop nowhere\n");
  EXPECT_EQ(run.out, "");
}

// The load address and entry point velkor-sim reports are those the DEBUG
// platform's PEI core prints as it loads the module, shadowed after memory
// and in place before it.
TEST(ModuleImage, IsWhereTheDebugPlatformsCoreSaysItLoadedTheModule) {
  for (const bool beforeMemory : {false, true}) {
    SCOPED_TRACE(beforeMemory ? "before memory" : "after memory");
    ScratchDirectory keep;
    std::vector<std::string> sim = {TIMEOUT, kSeconds, VELKOR_SIM, "--firmware", VELKOR_EDK2_CODE, "--vars",
                                    VELKOR_EDK2_VARS, "--keep", keep.path().string(), kScenario};
    if (beforeMemory) sim.insert(sim.end() - 1, "--before-memory");
    const ProgramResult run = runProgram(sim);
    ASSERT_EQ(run.exitCode, 0) << run.both();
    std::smatch reported, printed;
    ASSERT_TRUE(std::regex_search(run.out, reported,
                                  std::regex(R"(module image: PE32 (shadowed into memory|in place in its volume) at )"
                                             R"(0x([0-9a-f]+), entry point 0x([0-9a-f]+)\n)")))
        << run.out;
    const std::string console = fileText(keep.path() / "console.log");
    ASSERT_TRUE(std::regex_search(console, printed,
                                  std::regex(R"(Loading PEIM at 0x0*([0-9A-F]+) EntryPoint=0x0*([0-9A-F]+) VelkorPei\.efi)")))
        << console;
    EXPECT_EQ(std::stoull(reported[2], nullptr, 16), std::stoull(printed[1], nullptr, 16));
    EXPECT_EQ(std::stoull(reported[3], nullptr, 16), std::stoull(printed[2], nullptr, 16));
    EXPECT_EQ(reported[1], beforeMemory ? "in place in its volume" : "shadowed into memory");
  }
}

}  // namespace
}  // namespace velkor::test
