// gdb against `velkor-sim --image VelkorPei.efi --gdb 0`: Debian's gdb in
// batch mode, with VelkorPei.debug, runs one session per row, and the
// report velkor-sim prints at the end shows what the session did to the
// run. Every program runs under `timeout`, so a hang fails the row.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <regex>
#include <thread>
#include <sstream>
#include <string>
#include <vector>

#include "emu/engine/GuestLayout.h"
#include "formats/HexText.h"
#include "tests/emu/GdbServerPort.h"
#include "tests/support/ProgramRun.h"

namespace velkor::test {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

// Passed as an argument to `timeout`, hence a string. Each program has its own 60 seconds, and
// those of a velkor-sim in the background start before gdb does, so they must cover the whole
// session.
constexpr const char* kSeconds = "60";

// The number of the line of the module's policy that holds Text.
std::string policyLine(const std::string& text) {
  // The policy's source is read when the test program starts, so the rows that break by line
  // follow edits above the line they mean. The image under test must be built from the same source
  // for the numbers to agree with its debug lines.
  std::istringstream source(fileText(VELKOR_SOURCE_DIR "/module/VelkorPolicy.cpp"));
  int number = 0;
  for (std::string line; std::getline(source, line);) {
    ++number;
    // The first match wins, so the text must be long enough not to occur earlier in the policy.
    if (line.find(text) != std::string::npos) return std::to_string(number);
  }
  // Counting starts at 1, so "0" is no line's number and marks a text that the policy does not
  // hold.
  return "0";
}

// Both numbers are computed before main, in the order of their definitions here. They must stay
// above kSessions, whose rows join them into breakpoint commands while that array is itself being
// initialised.
const std::string kReadLevelNibbleLine = policyLine("if (EFI_ERROR(ControllerReadByte(Smbus, Register, &Byte))) {");
// The first statement after the level is written, so a stop here sees the HOB's level and the CMOS
// write already done.
const std::string kAfterRecordLevelLine = policyLine("UINT32 Recorded = CmosReadByte(VELKOR_CMOS);");

// gdb interrupts itself, as Ctrl-C does, half a second after the run next
// resumes.
const std::string kCtrlCSoon =
    "python exec(\"import threading, os, signal\\n"
    "def soon(event):\\n"
    "  gdb.events.cont.disconnect(soon)\\n"
    "  threading.Timer(0.5, lambda: os.kill(os.getpid(), signal.SIGINT)).start()\\n"
    "gdb.events.cont.connect(soon)\")";
// The trap of the SMBus PPI's Execute, its first slot, as gdb shows it.
const std::string kSmbusExecuteTrap = formats::hexNumber(emu::layout::kSmbusTraps, 8);

// The same after five seconds: a loop runs past the instruction bounds.
const std::string kCtrlCLate =
    "python exec(\"import threading, os, signal\\n"
    "def late(event):\\n"
    "  gdb.events.cont.disconnect(late)\\n"
    "  threading.Timer(1.5, lambda: os.kill(os.getpid(), signal.SIGINT)).start()\\n"
    "gdb.events.cont.connect(late)\")";
// The heading the report carries once a session has changed the guest or the board. Rows that only
// look, or that go back without changing anything, leave reportSays empty instead, and the
// comparison with the plain report then proves that the heading is absent.
const std::string kChangedThroughGdb = "Changed through gdb, so this is not the board's own outcome:";

// Rows are filled in by position, so new fields belong at the end with a default. A row that names
// a scenario must also spell out reportNeverSays and target, as the second-delivery row does with
// {} and "target remote".
struct Session {
  const char* name;
  // Run in order in one gdb, so convenience variables such as $saved and the numbers of
  // breakpoints carry over from one command to the next.
  std::vector<std::string> commands;      // after `target remote`
  // Each text is looked for on its own, anywhere in the transcript: the order of the texts here is
  // not checked, nor how often one occurs. Where order matters, one text spans the line break, as
  // "Old value = ...\nNew value = ..." does.
  std::vector<std::string> gdbSays;       // in gdb's output
  std::vector<std::string> gdbNeverSays;  // not in gdb's output
  // Empty is the strictest choice, not the loosest: the whole report must then equal the plain
  // run's, byte for byte.
  std::vector<std::string> reportSays;    // empty: the report of a run without gdb
  // Checked whether or not reportSays is empty.
  std::vector<std::string> reportNeverSays = {};
  // gdb's `run` needs "target extended-remote"; the other rows attach for one run.
  std::string target = "target remote";
  // Given to the plain run and to the run under gdb alike, so the two reports stay comparable.
  std::string scenario = "";  // of scenarios/; the built-in one when empty
};

// GoogleTest finds this by argument-dependent lookup and prints the row's name in its messages
// instead of the bytes of the struct.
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
     {"level 0xfb recorded", "CMOS 0xcf (VELKOR_CMOS): 0x00 -> 0xfb", "smbus read  a=1f c=00 -> 0x07",
      kChangedThroughGdb, " <- 0b (1 byte)\n"}},
    {"StatusChangedInEaxAfterTheReadLeavesNoLevel",
     {"break ControllerReadByte if Register == 0", "continue", "finish", "set $eax = 0x80000007", "continue"},
     {"exited normally"},
     {},
     {"no valid level, nothing recorded", "CMOS 0xcf (VELKOR_CMOS): 0x00 -> 0x00  (unchanged)", kChangedThroughGdb,
      " instructions: register eax <- 0x80000007\n"}},
    {"CtrlCStopsARunawayLoop",
     {"break VelkorPeiInit", "continue", "delete", "set $saved = *(unsigned short *)$pc",
      "set {unsigned short}$pc = 0xfeeb", kCtrlCSoon, "continue", "x/2xb $pc", "set {unsigned short}$pc = $saved",
      "continue"},
     {"Program received signal SIGINT, Interrupt.", ":\t0xeb\t0xfe\n", "exited normally"},
     {},
     {kChangedThroughGdb, " <- eb fe (2 bytes)\n", "VelkorPeiInit - End, VELKOR_CMOS = 0xf7"}},
    {"PatchedRoutineThatAlreadyRanTakesEffect",
     {"break VelkorPeiInit", "continue", "set {unsigned char}DebugMessage = 0xc3", "continue"},
     {"exited normally"},
     {},
     {kChangedThroughGdb, " <- c3 (1 byte)\n", "[KelOcDebug] VelkorPeiEntryPoint[Start]", "level 0xf7 recorded"},
     {"VelkorPeiInit[Start]"}},
    {"WatchSeesTheBoardWriteTheCallersByte",
     {"break ControllerReadByte", "continue", "watch -l *Value", "continue"},
     {"Hardware watchpoint 2: -location *Value", "Old value = 0 '\\000'\nNew value = 16 '\\020'"},
     {},
     {}},
    // The SMBus PPI reads the caller's byte, then writes it: the board's
    // read stops the run after the call, the module's own read after the
    // instruction that made it.
    {"ReadWatchSeesTheBoardThenTheModuleRead",
     {"break ControllerReadByte", "continue", "rwatch -l *Value", "continue", "continue"},
     {"Hardware read watchpoint 2: -location *Value\n\nValue = 16 '\\020'\n0x",
      " in ControllerExecute (", " in ClearRegister13Bit4 (Smbus=0x20140) at "},
     {},
     {}},
    {"AccessWatchSeesTheBoardsWriteThenTheModulesRead",
     {"break ControllerReadByte", "continue", "awatch -l *Value", "continue", "continue"},
     {"Hardware access (read/write) watchpoint 2: -location *Value\n\nOld value = 0 '\\000'\nNew value = 16 '\\020'",
      "Hardware access (read/write) watchpoint 2: -location *Value\n\nValue = 16 '\\020'\n0x"},
     {},
     {}},
    {"WatchOnTheLevelStopsAfterTheModulesWrite",
     {"break RecordLevel", "continue", "watch -l Hob->Level", "continue"},
     {"Old value = 165 '\\245'\nNew value = 247 '\\367'"},
     {},
     {}},
    {"ReverseContinueFindsTheLevelsWrite",
     {"break RecordLevel", "continue", "watch -l Hob->Level", "break VelkorPolicy.cpp:" + kAfterRecordLevelLine,
      "continue", "continue", "reverse-continue", "x/i $pc", "continue", "continue", "continue"},
     {"Old value = 247 '\\367'\nNew value = 165 '\\245'", "    Hob->Level = Level;\n",
      "=> 0x", ":\tmov    %dl,0x40(%ecx)\n", "exited normally"},
     {},
     {}},
    // Back from the notification into the entry point's call: a replay
    // that jumps to a snapshot of the earlier call.
    {"ReverseContinueCrossesIntoTheEntryPoint",
     {"break VelkorPeiInit", "continue", "break DebugMessage", "reverse-continue", "bt 2", "continue", "continue"},
     {"Breakpoint 2, DebugMessage (Format=", "VelkorPeiEntryPoint[Start]", "in _ModuleEntryPoint (",
      "Breakpoint 1, VelkorPeiInit ("},
     {"No more reverse-execution history."},
     {}},
    // From the second delivery back into the first, past an entry point
    // that looped: the replay passes over the entry point's call by its end.
    {"ReverseContinueIntoTheFirstDeliveryPassesOverALongEntryPoint",
     {"set $saved = *(unsigned short *)$pc", "set {unsigned short}$pc = 0xfeeb", kCtrlCSoon, "continue",
      "set {unsigned short}$pc = $saved", "break VelkorPeiInit", "continue", "continue", "reverse-continue",
      "monitor trace 3", "continue", "continue"},
     {"Program received signal SIGINT, Interrupt.", "  ret   _ModuleEntryPoint -> EFI_SUCCESS\n",
      "exited normally"},
     {"No more reverse-execution history."},
     {kChangedThroughGdb, "Delivery 1: normal path, gate open: level 0xfb recorded",
      "Delivery 2: normal path, gate open: level 0xfb recorded"},
     {},
     "target remote",
     "second-delivery.json"},
    {"ReverseStepiOverTheLevelsWriteStopsAsTheWatchpoint",
     {"break RecordLevel", "continue", "watch -l Hob->Level", "continue", "reverse-stepi", "x/i $pc", "reverse-stepi"},
     {"Old value = 165 '\\245'\nNew value = 247 '\\367'", "Old value = 247 '\\367'\nNew value = 165 '\\245'",
      ":\tmov    %dl,0x40(%ecx)\n", "\t  if (Hob != NULL) {\n"},
     {},
     {}},
    {"ReverseStepiUndoesAGdbWriteAndStepiRedoesIt",
     {"break RecordLevel", "continue", "set $r = &Hob->Reserved[0]", "stepi", "set var *$r = 0x11", "p/x *$r",
      "reverse-stepi", "p/x *$r", "stepi", "p/x *$r", "continue"},
     {"$1 = 0x11\n", "$2 = 0xa5\n", "$3 = 0x11\n", "exited normally"},
     {},
     {kChangedThroughGdb, " <- 11 (1 byte)\n", "data 20: 00 00 00 00 00 00 00 00 f7 11 a5 a5 a5 a5 a5 a5"}},
    {"ReverseFinishNextAndStepGoBackThroughTheCall",
     {"break ControllerReadByte if Register == 0", "continue", "reverse-finish", "reverse-next", "reverse-step", "bt 1"},
     {" in ReadLevelNibble (Smbus=0x20140, Register=0 '\\000') at ",
      "\t  if (EFI_ERROR(ControllerReadByte(Smbus, Register, &Byte))) {\n", "\t  UINT8 Byte = 0;\n",
      "#0  ReadLevelNibble (Smbus=0x20140, Register=0 '\\000') at "},
     {},
     {}},
    {"ReverseAtTheStartMeetsTheBeginningOfHistory",
     {"reverse-stepi", "reverse-continue"},
     {"No more reverse-execution history.\n"},
     {},
     {}},
    {"BacktraceInABoardCallEndsCleanly",
     {"break *" + kSmbusExecuteTrap, "continue", "bt"},
     {"#0  " + kSmbusExecuteTrap + " in Execute () from target:/velkor-board-services\n", " in ControllerExecute (", " in ClearRegister13Bit4 (", "VelkorPeiInit ("},
     {"Backtrace stopped", "Cannot access memory"},
     {}},
    {"MonitorHelpListsTheCommands",
     {"monitor help"},
     {"monitor trace", "monitor hobs", "monitor cmos", "monitor smbus"},
     {"Target does not support this command"},
     {}},
    {"MonitorShowsTheBoardMidRun",
     {"break VelkorPolicy.cpp:" + kAfterRecordLevelLine, "continue", "monitor trace", "monitor hobs", "monitor cmos",
      "monitor smbus"},
     {"Trace (instructions run  event):\n", "  ppi   install EFI_PEI_READ_ONLY_VARIABLE2_PPI_GUID\n",
      "  smbus read  a=1f c=00 -> 0x07",
      "HOB list:\n  HOB[0]: Type = 0x0001 (Handoff)", "HOB[1]: Type = 0x0004 (GUID Extension), Length = 0x0048",
      "  CMOS 0xcf (VELKOR_CMOS): 0x00 -> 0xf7\n", "  register 0x13: 0x10 -> 0x00\n",
      "Controller 0x1F registers now:\n  00: 07 00"},
     {},
     {}},
    {"FinishFromTheNotificationStopsInTheCore",
     {"break VelkorPeiInit", "continue", "finish"},
     {"0x00030800 in ReturnToPeiCore () from target:/velkor-board-services", "Value returned is $1 = 0"},
     {},
     {}},
    {"BreakAtTheReturnToTheCoreIsHit",
     {"break *0x30800", "continue", "p/x $eip", "continue", "continue"},
     {"Breakpoint 1, 0x00030800 in ReturnToPeiCore ()", "$1 = 0x30800", "exited normally"},
     {},
     {}},
    {"DetachAfterAHeldLoopCountsOnlyWhatRunsAfter",
     {"break VelkorPeiInit", "continue", "delete", "set $saved = *(unsigned short *)$pc",
      "set {unsigned short}$pc = 0xfeeb", kCtrlCLate, "continue", "set {unsigned short}$pc = $saved", "detach"},
     {"Program received signal SIGINT, Interrupt."},
     {},
     {kChangedThroughGdb, "level 0xf7 recorded", "VelkorPeiInit - End, VELKOR_CMOS = 0xf7"},
     {"ran past the bound", "ended early"}},
    {"ReverseStepiDeepInALoopComesBackFromASnapshot",
     {"break VelkorPeiInit", "continue", "delete", "set $saved = *(unsigned short *)$pc",
      "set {unsigned short}$pc = 0xfeeb", kCtrlCSoon, "continue", "reverse-stepi", "reverse-stepi", "x/2xb $pc",
      "stepi", "set {unsigned short}$pc = $saved", "continue"},
     {"Program received signal SIGINT, Interrupt.", ":\t0xeb\t0xfe\n", "exited normally"},
     {"No more reverse-execution history."},
     {kChangedThroughGdb, "VelkorPeiInit - End, VELKOR_CMOS = 0xf7"}},
    {"InfoRegistersShowsTheCpuAPeiCoreSetsUp",
     {"info registers", "info registers fctrl"},
     {"cs             0x10", "ss             0x8", "ds             0x8", "gs             0x8", "cr0            0x33",
      "cr3            0x0", "cr4            0x0", "efer           0x0", "fctrl          0x37f"},
     {},
     {}},
    {"MonitorSetAControllerRegisterChangesTheLevel",
     {"break ReadLevelNibble", "continue", "monitor smbus set 0x10 0x0e", "continue"},
     {"controller register 0x10 <- 0x0e"},
     {},
     {kChangedThroughGdb, "controller register 0x10 <- 0x0e", "register 0x10 read 0x0e, register 0x00 read 0x07"}},
    {"MonitorFailsTheNextTransaction",
     {"break ReadLevelNibble", "continue", "monitor smbus fail", "continue"},
     {"the next SMBus transaction fails with EFI_DEVICE_ERROR"},
     {},
     {kChangedThroughGdb, "the next SMBus transaction fails with EFI_DEVICE_ERROR", "smbus read  a=1f c=10 -> EFI_DEVICE_ERROR"}},
    {"MonitorSetsACmosByte",
     {"break VelkorPeiInit", "continue", "monitor cmos set 0xee 0x5a", "monitor cmos", "continue"},
     {"CMOS 0xee <- 0x5a", "\n  e0: 00 00 00 00 00 00 00 00 00 00 00 00 00 00 5a 00\n"},
     {},
     {kChangedThroughGdb, "CMOS 0xee <- 0x5a"}},
    {"MonitorTraceCountsInstructions",
     {"break RecordLevel", "continue", "monitor trace 2"},
     {"Trace (instructions run  event):\n", "  smbus read  a=1f c=00 -> 0x07 EFI_SUCCESS\n"},
     {"ppi   install"},
     {}},
    {"MonitorResetStartsAgainKeepingBreakpoints",
     {"break ReadLevelNibble", "continue", "monitor reset", "flushregs", "continue", "info breakpoints", "delete",
      "continue"},
     {"the run starts again from the entry point", "breakpoint already hit 2 times", "exited normally"},
     {},
     {}},
    {"ExtendedRemoteRunStartsAgainKeepingBreakpoints",
     {"break VelkorPeiInit", "continue", "run", "info breakpoints", "delete", "continue", "run"},
     {"\tbreakpoint already hit 1 time\n", "exited normally"},
     {"Exec format error", "Broken pipe"},
     {"level 0xf7 recorded"},
     {},
     "target extended-remote"},
    {"StopsInServicesNameThem",
     {"break GetVariable", "break GetBootMode", "continue", "continue", "continue", "info symbol $pc", "bt 2"},
     {"Breakpoint 1, 0x", " in GetVariable () from target:/velkor-board-services",
      " in GetBootMode () from target:/velkor-board-services", "GetBootMode in section .text",
      "#1  0x"},
     {"in ?? ()"},
     {}},
    {"CompareSectionsMatchesTheCodeAndCatchesAChange",
     {"compare-sections .text", "set $saved = *(unsigned char *)DebugMessage", "set {unsigned char}DebugMessage = 0xc3",
      "compare-sections .text", "set {unsigned char}DebugMessage = $saved", "continue"},
     {"Section .text, range 0x", ": matched.", ": MIS-MATCHED!"},
     {"target memory fault"},
     {kChangedThroughGdb}},
    {"DetachMidRunLetsTheRunFinish", {"break VelkorPeiInit", "continue", "detach"}, {"detached"}, {}, {}},
    {"DisconnectMidRunLetsTheRunFinish", {"break ReadLevelNibble", "continue", "disconnect"}, {}, {}, {}},
    {"KillMidRunLetsTheRunFinish", {"break VelkorPeiInit", "continue", "kill"}, {"killed"}, {}, {}},
};

// Each stop that gdb reports as "at FILE:N" followed by "N<tab>TEXT" must
// show line N of FILE as it is: the debug copy's lines are the sources'.
void expectStopsShowTheirSourceLines(const std::string& transcript) {
  // The groups are the absolute path, the line number in the location, the number gdb prints
  // before the source text, and that text. " at /m/A.cpp:12\n12\treturn 0;\n" gives "/m/A.cpp",
  // "12", "12" and "return 0;". A location without a leading slash does not match.
  const std::regex stop(R"( at (/[^:\n]+):([0-9]+)\n([0-9]+)\t([^\n]*)\n)");
  int stops = 0;
  for (auto it = std::sregex_iterator(transcript.begin(), transcript.end(), stop); it != std::sregex_iterator(); ++it) {
    const std::smatch& m = *it;
    // With different numbers the text is not that of the location's line, so the pair is neither
    // compared nor counted.
    if (m[2] != m[3]) continue;
    std::istringstream source(fileText(m[1].str()));
    std::string line;
    for (int n = 0; n < std::stoi(m[2]) && std::getline(source, line); ++n) {
    }
    // An EXPECT rather than an ASSERT, so one transcript reports each line that differs.
    EXPECT_EQ(m[4].str(), line) << m[1] << ":" << m[2];
    ++stops;
  }
  // Without this a change in gdb's wording, which would make the pattern match nothing, would pass
  // unnoticed. It holds even for rows without breakpoints, since the stop before the entry point
  // shows a source line too.
  EXPECT_GT(stops, 0) << "gdb showed no source line:\n" << transcript;
}

// The fixture holds nothing: each row starts its own velkor-sim and its own gdb, so rows do not
// affect one another and can run in any order.
class GdbSession : public ::testing::TestWithParam<Session> {};

// Runs the simulation once without gdb for a reference report, then once more with the same
// arguments plus `--gdb 0`, lets gdb play the row's commands against it, and judges both gdb's
// transcript and the second report.
TEST_P(GdbSession, RunsAndTheReportShowsItsEffect) {
  const Session& session = GetParam();
  // One argument list serves both runs, so whatever differs between the reports comes from the gdb
  // session.
  std::vector<std::string> simulate = {TIMEOUT, kSeconds, VELKOR_SIM, "--image", VELKOR_IMAGE_EFI};
  if (!session.scenario.empty()) simulate.push_back(VELKOR_SCENARIO_DIR "/" + session.scenario);
  const ProgramResult plain = runProgram(simulate);
  // An ASSERT, because plain.out is what the second report is measured against and a failed run
  // gives no reference.
  ASSERT_EQ(plain.exitCode, 0) << plain.err;

  // Port 0 leaves the choice of a free port to the system, so tests can run side by side. The
  // number is then known from the line velkor-sim writes.
  simulate.insert(simulate.end(), {"--gdb", "0"});
  BackgroundProgram sim(simulate);
  const int port = gdbServerPort(sim);
  // finish() collects what velkor-sim wrote to its error output, which says why it did not come to
  // wait for gdb.
  ASSERT_NE(port, 0) << sim.finish().err;
  // -batch makes gdb leave after its last command and turns off the questions that `delete`, `run`
  // and `kill` would ask. -nx keeps a user's .gdbinit from altering the output that the rows
  // compare.
  std::vector<std::string> gdb = {TIMEOUT, kSeconds, GDB, "-batch", "-nx", VELKOR_IMAGE_DEBUG,
                                  "-ex", session.target + " 127.0.0.1:" + std::to_string(port)};
  // Each command becomes the argument of its own -ex, and gdb runs these from left to right, so
  // the attach stands first. A row may run out of commands while the guest is still stopped;
  // velkor-sim must then complete the run once gdb is gone.
  for (const std::string& command : session.commands) {
    gdb.push_back("-ex");
    gdb.push_back(command);
  }
  const ProgramResult debugger = runProgram(gdb);
  // Only after gdb has left: until then velkor-sim may be stopped and waiting for its commands,
  // and waiting for it first would last until the time limit.
  const ProgramResult run = sim.finish();
  // Output and error text together, because some of what the rows look for, such as refusals, can
  // come as error messages.
  const std::string transcript = debugger.both();

  EXPECT_EQ(debugger.exitCode, 0) << transcript;
  // Shows that gdb attached and read the debug file's symbols before any of the row's commands
  // ran. Without it, a row that expects little of gdb could pass with no session at all.
  EXPECT_THAT(transcript, HasSubstr("_ModuleEntryPoint (")) << "gdb did not see the stop before the entry point";
  for (const std::string& text : session.gdbSays) EXPECT_THAT(transcript, HasSubstr(text));
  for (const std::string& text : session.gdbNeverSays) EXPECT_THAT(transcript, Not(HasSubstr(text)));
  // Done for each row, so the debug file's line table is tested wherever any session happens to
  // stop.
  expectStopsShowTheirSourceLines(transcript);
  EXPECT_EQ(run.exitCode, 0) << run.err << "\ngdb:\n" << transcript;
  if (session.reportSays.empty()) {
    // Equality shows that breakpoints, watchpoints, stepping and going back leave no mark on the
    // board's outcome, including the instruction counts and events the report prints.
    EXPECT_EQ(run.out, plain.out) << "gdb:\n" << transcript;
  } else {
    for (const std::string& text : session.reportSays) EXPECT_THAT(run.out, HasSubstr(text)) << transcript;
  }
  for (const std::string& text : session.reportNeverSays) EXPECT_THAT(run.out, Not(HasSubstr(text))) << transcript;
}

// The row's name becomes the test's name, so it must be unique in the table and made of letters
// and digits, as GoogleTest requires.
INSTANTIATE_TEST_SUITE_P(Sessions, GdbSession, ::testing::ValuesIn(kSessions),
                         [](const auto& info) { return std::string(info.param.name); });

// A client that speaks the protocol by hand.
class RawClient {
 public:
  // A failed connection is remembered, not reported here, because a constructor cannot use
  // GoogleTest's ASSERT macros. Tests ask connected() before they rely on the client.
  explicit RawClient(int port) {
    fd_ = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    connected_ = connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    // Five seconds and no microseconds. The limit holds for each recv, not for a whole reply:
    // since reply() reads byte by byte, every byte that arrives starts the wait anew.
    const timeval limit{5, 0};
    setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
  }
  // Closing ends the connection from this side. The tests that put the client in a block of its
  // own do so to have this happen before they wait for velkor-sim to end.
  ~RawClient() { close(fd_); }
  bool connected() const { return connected_; }
  // MSG_NOSIGNAL turns a write to a closed connection into an error result; otherwise SIGPIPE
  // would end the whole test program. The leading :: picks the system call over this method of the
  // same name.
  void send(const std::string& bytes) { ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL); }
  // The payload of the next packet from the server; "(closed)" when the
  // connection ends first, "(no reply)" when nothing comes in 5 seconds,
  // "-" for a request to send again.
  std::string reply() {
    // Bytes are fetched one at a time and kept only for this call, so nothing of a following
    // packet is read ahead and lost when the method returns.
    std::string text;
    for (;;) {
      const size_t hash = text.find('#');
      const size_t dollar = text.find('$');
      // A packet is whole once the two checksum digits after '#' are in. "+$OK#9a" has '$' at 1,
      // '#' at 4 and 7 bytes, just 4 + 3, and yields the 2 characters from 2: "OK". "$#00" yields
      // an empty payload. Acknowledgements before '$' are skipped, and the checksum is not
      // verified.
      if (dollar != std::string::npos && hash != std::string::npos && hash > dollar && text.size() >= hash + 3) {
        return text.substr(dollar + 1, hash - dollar - 1);
      }
      // Counts only while no '$' has come, so a '-' inside a payload is not taken for a request to
      // send again.
      if (dollar == std::string::npos && text.find('-') != std::string::npos) return "-";
      char c;
      const ssize_t got = recv(fd_, &c, 1, 0);
      if (got == 0) return "(closed)";
      // The receive time limit ends up here, and so does any other error of recv.
      if (got < 0) return "(no reply)";
      text += c;
    }
  }

 private:
  int fd_ = -1;
  bool connected_ = false;
};

// Frames a payload as the gdb remote protocol wants it: '$', the payload, '#', and the sum of its
// bytes modulo 256 as two lower-case hex digits. "?" is 0x3f and becomes "$?#3f". Nothing is
// escaped, so a payload must not itself contain '$', '#' or '}'.
std::string packet(const std::string& payload) {
  unsigned sum = 0;
  for (char c : payload) sum += static_cast<unsigned char>(c);
  char checksum[4];
  // The mask keeps the sum to two digits, so with the terminating zero it fits the buffer whatever
  // the payload's length.
  std::snprintf(checksum, sizeof checksum, "%02x", sum & 0xff);
  return "$" + payload + "#" + checksum;
}

// One send and one reply. The bytes may hold junk as well as packets, but must draw exactly one
// reply: a second would be read as the answer to the next exchange.
struct RawExchange {
  std::string bytes;  // sent as they are
  // An empty string stands for an empty packet, the protocol's answer to a command the server does
  // not know. It differs from "(no reply)".
  std::string reply;  // the payload expected back
};

// Several rows end with a plain read of two bytes at 0x100000 that must give "4d5a", the "MZ" at
// the start of a PE image: it shows that the session still works after a refusal.
struct RawSession {
  const char* name;
  std::vector<RawExchange> exchanges;  // then "D": the run goes on to its end
};

void PrintTo(const RawSession& s, std::ostream* os) { *os << s.name; }

// Hostile or mistaken packets: each gets an error or a refusal, the session
// goes on, and the run's report is the board's own.
const RawSession kRawSessions[] = {
    {"BadChecksumIsAskedAgain", {{"$g#00", "-"}, {packet("?"), "S05"}}},
    {"GarbageBetweenPacketsIsSkipped", {{std::string("\xff\x00zz+-\x7f", 7) + packet("?"), "S05"}}},
    {"HugeMemoryReadIsRefused", {{packet("m100000,ffffffff"), "E16"}, {packet("m100000,2"), "4d5a"}}},
    {"MemoryOutsideTheGuestIsRefused", {{packet("mfffffff0,10"), "E14"}, {packet("Mfffffff0,1:00"), "E14"}}},
    {"SegmentRegisterWritesAreRefused",
     {{packet("Pb=2b000000"), "E16"}, {packet("Pa=2b000000"), "E16"}, {packet("m100000,2"), "4d5a"}}},
    {"RegisterPastTheDescriptionIsRefusedBothWays", {{packet("p24"), "E16"}, {packet("P24=00000000"), "E16"}}},
    {"ControlRegistersHoldAFlatProtectedModeCpu",
     {{packet("p20"), "33000000"}, {packet("P20=11000000"), "E16"}, {packet("pa"), "10000000"}, {packet("pb"), "08000000"},
      {packet("p18"), "7f030000"}}},
    {"CrcOfTheImageHeaderIsGdbs", {{packet("qCRC:100000,2"), "C0b99d6c7"}, {packet("qCRC:fffff000,10"), "E14"}}},
    {"BreakpointWhereNothingIsMappedIsRefused", {{packet("Z0,dead0000,1"), "E14"}, {packet("Z2,dead0000,4"), "E14"}}},
    {"UnknownPacketsGetTheEmptyReply", {{packet("vMustReplyEmpty"), ""}, {packet("X100000,0:"), ""}}},
    {"ReverseAtTheStartSaysSo", {{packet("bs"), "T05replaylog:begin;"}, {packet("bc"), "T05replaylog:begin;"}}},
};

// Apart from GdbSession because its rows are bytes and replies, with no gdb in between.
class GdbRawSession : public ::testing::TestWithParam<RawSession> {};

// Plays each exchange in turn, detaches, and requires the report of a run without a debugger: a
// refused write must not even show up as a change.
TEST_P(GdbRawSession, AnswersAndLeavesTheRunAlone) {
  const ProgramResult plain = runProgram({TIMEOUT, kSeconds, VELKOR_SIM, "--image", VELKOR_IMAGE_EFI});
  BackgroundProgram sim({TIMEOUT, kSeconds, VELKOR_SIM, "--image", VELKOR_IMAGE_EFI, "--gdb", "0"});
  const int port = gdbServerPort(sim);
  ASSERT_NE(port, 0) << sim.finish().err;
  {
    RawClient client(port);
    ASSERT_TRUE(client.connected());
    for (const RawExchange& e : GetParam().exchanges) {
      client.send(e.bytes);
      // An EXPECT, so after a wrong answer the remaining exchanges and the detach still run and
      // velkor-sim can end by itself.
      EXPECT_EQ(client.reply(), e.reply) << e.bytes;
    }
    // The detach lets the guest run on to its end; until then finish() below would have nothing to
    // collect.
    client.send(packet("D"));
    EXPECT_EQ(client.reply(), "OK");
  }
  const ProgramResult run = sim.finish();
  EXPECT_EQ(run.exitCode, 0) << run.err;
  // Equality also rules out the heading that marks a run as changed through gdb.
  EXPECT_EQ(run.out, plain.out);
}

INSTANTIATE_TEST_SUITE_P(Sessions, GdbRawSession, ::testing::ValuesIn(kRawSessions),
                         [](const auto& info) { return std::string(info.param.name); });

// A client that floods the server with overlong and broken packets and
// more breakpoints and watchpoints than it keeps: every one is answered,
// memory stays bounded, and the run is the board's own.
TEST(GdbServer, AFloodIsAnsweredWithinBounds) {
  const ProgramResult plain = runProgram({TIMEOUT, kSeconds, VELKOR_SIM, "--image", VELKOR_IMAGE_EFI});
  BackgroundProgram sim({TIMEOUT, kSeconds, VELKOR_SIM, "--image", VELKOR_IMAGE_EFI, "--gdb", "0"});
  const int port = gdbServerPort(sim);
  ASSERT_NE(port, 0) << sim.finish().err;
  std::string flood;
  // The checksum 00 is correct here: 0x10000 times 0x6d, the code of 'm', is 0x6d0000, whose low
  // byte is 0. So it is their length of 65536 that gets these packets turned down, not a wrong
  // sum.
  for (int i = 0; i < 20; ++i) flood += "$" + std::string(0x10000, 'm') + "#00";
  // Each byte value once, zero and 0x03, the interrupt byte, among them. '#' (0x23) comes before
  // '$' (0x24), so the '$' opens a packet that nothing in this stretch closes, and it runs into
  // the first breakpoint request.
  for (int i = 0; i < 256; ++i) flood += std::string(1, static_cast<char>(i));
  char request[40];
  // Addresses one byte apart make 2000 different breakpoints, so the server cannot meet its bound
  // by treating repeats as one.
  for (uint32_t i = 0; i < 2000; ++i) {
    std::snprintf(request, sizeof request, "Z0,%x,1", emu::layout::kImage + i);
    flood += packet(request);
  }
  // Write watchpoints of four bytes set four bytes apart, so they neither repeat nor overlap.
  for (uint32_t i = 0; i < 100; ++i) {
    std::snprintf(request, sizeof request, "Z2,%x,4", emu::layout::kHobMemory + 4 * i);
    flood += packet(request);
  }
  {
    RawClient client(port);
    ASSERT_TRUE(client.connected());
    // The detach travels in the same send, behind the flood. It is answered last, which makes the
    // final "OK" a sign that all before it was worked through.
    client.send(flood + packet("D"));
    std::vector<std::string> replies;
    // Reads until the server closes the connection, which it does after the detach, so no number
    // of replies has to be assumed.
    for (std::string reply; (reply = client.reply()) != "(closed)";) {
      // A pause of five seconds would mean that the server had stalled in the middle of the flood.
      ASSERT_NE(reply, "(no reply)");
      replies.push_back(reply);
    }
    ASSERT_FALSE(replies.empty());
    EXPECT_EQ(replies.back(), "OK");  // the detach
    // One for each of the 20 overlong packets. More are allowed, because the stray bytes may spoil
    // a packet as well.
    EXPECT_GE(std::count(replies.begin(), replies.end(), "-"), 20);
    // At least one request must meet a full table; otherwise the flood would not have reached the
    // bounds at all.
    EXPECT_GT(std::count(replies.begin(), replies.end(), "E1c"), 0);
    // Kept: at most the bounds' worth, and the detach.
    EXPECT_LE(std::count(replies.begin(), replies.end(), "OK"), 256 + 32 + 1);
  }
  const ProgramResult run = sim.finish();
  EXPECT_EQ(run.exitCode, 0) << run.err;
  // The accepted breakpoints must be gone after the detach, without a stop or a trace in the
  // report.
  EXPECT_EQ(run.out, plain.out);
  // The figure is in KiB, so this is 1 GiB.
  EXPECT_LT(run.peakMemoryKiB, 1024 * 1024) << "KiB at the peak";
}

// A hostile client's session, after the stop before the entry point.
struct HostileSession {
  const char* name;
  // It starts with the guest stopped before its entry point and must leave it stopped and able to
  // run to its end, since the test sends the detach straight after. It must also change the guest
  // in some way, because the test looks for the report's heading about changes.
  std::function<void(RawClient&)> client;  // then "D": the run goes on to its end
  // An upper limit for the size of the report, which lists gdb's changes and would otherwise grow
  // with them.
  size_t maxReportBytes;
};

void PrintTo(const HostileSession& s, std::ostream* os) { *os << s.name; }

// The next reply that is not console text.
std::string replyAfterConsole(RawClient& client) {
  for (;;) {
    // Console text comes as 'O' followed by hex digits. "OK" starts with the same letter, but K is
    // no hex digit, so it can be told apart. "(closed)" and "(no reply)" start with a bracket and
    // end the loop too.
    const std::string reply = client.reply();
    if (reply.size() < 2 || reply[0] != 'O' || reply == "OK") return reply;
  }
}

// The entry point's first two bytes become `jmp $`, and the run goes.
std::string loopAtTheEntry(RawClient& client) {
  // Register 8 is eip in gdb's numbering for i386.
  client.send(packet("p8"));
  const std::string eip = client.reply();
  // The register arrives as eight hex digits, lowest byte first, so the pairs are joined in
  // reverse: "34121000" becomes "00101234", the number 0x101234. substr(2) drops the "0x", which
  // the protocol's addresses do not carry.
  const std::string address = formats::hexNumber(std::stoul(eip.substr(6, 2) + eip.substr(4, 2) + eip.substr(2, 2) + eip.substr(0, 2), nullptr, 16), 0).substr(2);
  // The two bytes are read before they are overwritten, since they are what the returned packet
  // puts back.
  client.send(packet("m" + address + ",2"));
  const std::string saved = client.reply();
  // eb fe is a jump of two bytes with a distance of -2, so it lands on itself and the guest runs
  // until it is interrupted.
  client.send(packet("M" + address + ",2:ebfe"));
  EXPECT_EQ(client.reply(), "OK");
  // No reply is read here: the answer to a continue is the next stop, which stopAndRestore() takes
  // once it has interrupted the guest.
  client.send(packet("c"));
  // The result is a bare payload; whoever sends it must wrap it with packet().
  return "M" + address + ",2:" + saved;
}

// Together the two counts show what became of each packet sent during the run, so a test can tell
// whether any got lost.
struct Stopped {
  int refused = 0;  // packets refused while the guest ran
  int kept = 0;     // packets answered once it stopped, before the restore
};

// Ctrl-C, then the entry point's bytes written back.
Stopped stopAndRestore(RawClient& client, const std::string& restore) {
  Stopped stopped;
  // The interrupt is a single byte without a frame or checksum.
  client.send("\x03");
  std::string reply;
  while ((reply = client.reply()) == "E0c") ++stopped.refused;
  // S02 is the stop for signal 2, SIGINT. The refusals were sent while the guest ran, so they come
  // before it and the loop above has counted them.
  EXPECT_EQ(reply, "S02");
  // Sent behind the packets that were held back, so their answers come first. This count works
  // only if none of them is answered with "OK", which is why the flood consists of reads.
  client.send(packet(restore));
  while ((reply = client.reply()) != "OK" && reply != "(no reply)" && reply != "(closed)") ++stopped.kept;
  // The loop above also ends on silence or a closed connection; this tells those from a restored
  // guest.
  EXPECT_EQ(reply, "OK");
  return stopped;
}

const HostileSession kHostileSessions[] = {
    // Packets sent while the guest runs are kept up to a bound, each past
    // it refused at once, instead of piling up until the run stops.
    {"PacketsWhileTheGuestRunsAreBounded",
     [](RawClient& client) {
       const std::string restore = loopAtTheEntry(client);
       std::string flood;
       // The length field gets 0x3000 extra zeros, which makes each packet about 12 KiB and the
       // 600 of them about 7 MiB: enough to show in the peak memory if they were all kept.
       for (int i = 0; i < 600; ++i) flood += packet("m100000," + formats::hexNumber(0x1000, 0).substr(2) + std::string(0x3000, '0'));
       client.send(flood);
       const Stopped stopped = stopAndRestore(client, restore);
       // Some refusals must come before the stop, which shows that packets are turned away during
       // the run and not put off until its end.
       EXPECT_GT(stopped.refused, 0);
       // With at most 64 kept, at least 536 of the 600 must have been refused.
       EXPECT_LE(stopped.kept, 64);
       // Each packet is answered exactly once, either refused or worked through after the stop.
       EXPECT_EQ(stopped.refused + stopped.kept, 600);
     },
     1 << 20},
    // gdb's changes at one stop are bounded: past the bound each is
    // refused, and the report lists no more than the bound.
    {"ManyLargeWritesAreBounded",
     [](RawClient& client) {
       // Two hex digits a byte: 4096 digits are the 2048 bytes that the 800 (hexadecimal) in the
       // request announces.
       const std::string bytes(2 * 2048, 'a');
       int refused = 0;
       for (int i = 0; i < 400; ++i) {
         client.send(packet("M40100,800:" + bytes));
         // Passes over console text, so a message from the server about a write is not taken for
         // its answer.
         const std::string reply = replyAfterConsole(client);
         if (reply == "E1c") ++refused;
         else EXPECT_EQ(reply, "OK");
       }
       // At most 128 of the 400 writes may be accepted, 256 KiB of data in all, so at least 272
       // are refused.
       EXPECT_GE(refused, 400 - 128);
     },
     2 << 20},
    // Ctrl-C during a long search back stops it where it is, a point of
    // the run's history, instead of at the history's beginning.
    {"CtrlCStopsAStepBack",
     [](RawClient& client) {
       const std::string restore = loopAtTheEntry(client);
       // The loop has to run long enough to leave a history that takes more than the 200 ms below
       // to search; with a short one the search would reach the beginning before the interrupt.
       std::this_thread::sleep_for(std::chrono::milliseconds(1500));
       // The counts are of no interest here, as nothing was sent during the run; the checks inside
       // still apply.
       stopAndRestore(client, restore);
       // A reverse continue. No breakpoint is set, so left alone it would end at the beginning of
       // the history with "T05replaylog:begin;".
       client.send(packet("bc"));
       std::this_thread::sleep_for(std::chrono::milliseconds(200));
       client.send("\x03");
       // S02 shows that the interrupt ended the search.
       EXPECT_EQ(replyAfterConsole(client), "S02");
       // Back in the loop: out of it again, which makes a new future.
       client.send(packet(restore));
       // Going back also undid the earlier restore, so the jump to itself is in memory again.
       // Without this second write the guest would loop on after the detach.
       EXPECT_EQ(client.reply(), "OK");
     },
     1 << 20},
};

// These rows are code rather than tables of packets, because they need timing, loops and counts.
class GdbHostileSession : public ::testing::TestWithParam<HostileSession> {};

// There is no plain run to compare with, since each of these sessions changes the guest. What
// counts is that velkor-sim ends normally, with a report and a memory use that stay small.
TEST_P(GdbHostileSession, EndsWithinBounds) {
  BackgroundProgram sim({TIMEOUT, kSeconds, VELKOR_SIM, "--image", VELKOR_IMAGE_EFI, "--gdb", "0"});
  const int port = gdbServerPort(sim);
  ASSERT_NE(port, 0) << sim.finish().err;
  {
    RawClient client(port);
    ASSERT_TRUE(client.connected());
    client.send(packet("?"));
    // S05 is the stop for SIGTRAP. It confirms that the server answers and that the guest stands
    // still before the hostile part starts.
    ASSERT_EQ(client.reply(), "S05");
    GetParam().client(client);
    // The reply is not awaited: the connection closes right behind the detach, and the run must
    // still go to its end.
    client.send(packet("D"));
  }
  const ProgramResult run = sim.finish();
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_THAT(run.out, HasSubstr(kChangedThroughGdb));
  EXPECT_LT(run.out.size(), GetParam().maxReportBytes);
  // 256 MiB, a quarter of what the flood of breakpoints above may use.
  EXPECT_LT(run.peakMemoryKiB, 256 * 1024) << "KiB at the peak";
}

INSTANTIATE_TEST_SUITE_P(Sessions, GdbHostileSession, ::testing::ValuesIn(kHostileSessions),
                         [](const auto& info) { return std::string(info.param.name); });

// The server serves one gdb: once it has one, another is refused at once
// rather than left waiting for the run to end.
TEST(GdbServer, ASecondClientIsRefusedAtOnce) {
  BackgroundProgram sim({TIMEOUT, kSeconds, VELKOR_SIM, "--image", VELKOR_IMAGE_EFI, "--gdb", "0"});
  const int port = gdbServerPort(sim);
  ASSERT_NE(port, 0) << sim.finish().err;
  RawClient first(port);
  first.send(packet("?"));
  // The answer proves that the server has taken this client before the second one connects;
  // otherwise it would be open which of the two is the first.
  ASSERT_EQ(first.reply(), "S05");
  RawClient second(port);
  // The connection itself succeeds. The refusal comes as a packet, so that a debugger has a text
  // to show.
  ASSERT_TRUE(second.connected());
  second.send(packet("qSupported"));
  EXPECT_EQ(second.reply(), "E.a debugger is already attached to this run");
  first.send(packet("m100000,2"));
  // The first session must go on undisturbed by the refusal.
  EXPECT_EQ(first.reply(), "4d5a");
  first.send(packet("D"));
  EXPECT_EQ(first.reply(), "OK");
  // Both sockets are still open at this point, so velkor-sim must end on the detach alone, without
  // waiting for its clients to hang up.
  EXPECT_EQ(sim.finish().exitCode, 0);
}

// The same for gdb itself: it says why it could not attach.
TEST(GdbServer, ASecondGdbIsToldOneIsAttached) {
  BackgroundProgram sim({TIMEOUT, kSeconds, VELKOR_SIM, "--image", VELKOR_IMAGE_EFI, "--gdb", "0"});
  const int port = gdbServerPort(sim);
  ASSERT_NE(port, 0) << sim.finish().err;
  RawClient first(port);
  first.send(packet("?"));
  ASSERT_EQ(first.reply(), "S05");
  // Run to its end while the first client stays attached, so a gdb that was left waiting would hit
  // its time limit and lack the message.
  const ProgramResult second = runProgram({TIMEOUT, kSeconds, GDB, "-batch", "-nx", VELKOR_IMAGE_DEBUG, "-ex",
                                           "target remote 127.0.0.1:" + std::to_string(port)});
  EXPECT_THAT(second.both(), HasSubstr("E.a debugger is already attached to this run"));
  first.send(packet("D"));
  EXPECT_EQ(first.reply(), "OK");
  EXPECT_EQ(sim.finish().exitCode, 0);
}

// Takes a port first and then asks velkor-sim for the same one, to see it fail with a single
// message.
TEST(GdbServer, APortInUseIsOneLine) {
  const int busy = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // The port is still 0 from the initialisation, so the system picks a free one and the test does
  // not depend on a fixed number.
  ASSERT_EQ(bind(busy, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  // Listening matters: on Linux two sockets with SO_REUSEADDR may share a port as long as neither
  // listens, so binding alone might not make velkor-sim's attempt fail.
  ASSERT_EQ(listen(busy, 1), 0);
  socklen_t length = sizeof address;
  // Fills in the port the system chose, in network byte order, hence ntohs below.
  getsockname(busy, reinterpret_cast<sockaddr*>(&address), &length);
  const std::string port = std::to_string(ntohs(address.sin_port));

  const ProgramResult run =
      runProgram({TIMEOUT, kSeconds, VELKOR_SIM, "--image", VELKOR_IMAGE_EFI, "--gdb", port});
  // Closed only after the run, since the port has to stay taken until velkor-sim has tried it.
  close(busy);
  EXPECT_EQ(run.exitCode, 1);
  // Compared as a whole, so a further line of error text fails the test as well.
  EXPECT_EQ(run.err, "velkor-sim: error: cannot listen for gdb on 127.0.0.1:" + port + ": Address already in use\n");
  // No report: without its port, velkor-sim must stop before it simulates anything.
  EXPECT_EQ(run.out, "");
}

}  // namespace
}  // namespace velkor::test
