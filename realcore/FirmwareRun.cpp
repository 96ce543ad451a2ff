// Running a scenario in the firmware and putting its logs together.
#include "realcore/FirmwareRun.h"

#include <algorithm>
#include <fstream>
#include <utility>

#include "realcore/FirmwareError.h"
#include "realcore/PortTrace.h"
#include "realcore/ScenarioEncoding.h"
#include "realcore/TrialDirectory.h"

namespace velkor::realcore {

namespace {

namespace fs = std::filesystem;

// The directory of one boot: the one to keep, or a scratch directory
// removed with its logs afterwards.
class BootDir {
 public:
  explicit BootDir(const fs::path& keep) : path(keep) {
    if (!path.empty()) return;
    path = makeScratchDirectory("velkor-boot");
    scratch_ = true;
  }
  // Deletes only a directory made here, not one passed in to be kept. The error_code overload
  // keeps a failed removal from throwing out of the destructor, which would end the program.
  ~BootDir() {
    std::error_code ignored;
    if (scratch_) fs::remove_all(path, ignored);
  }
  // A copy would hold the same scratch directory, and whichever was destroyed first would delete
  // the logs under the other.
  BootDir(const BootDir&) = delete;
  BootDir& operator=(const BootDir&) = delete;
  fs::path path;

 private:
  bool scratch_ = false;
};

// The first `most` bytes of a log; the boot has cut each it writes to
// kMaxLogBytes already.
std::string logText(const fs::path& path, std::size_t most) {
  // A file that cannot be opened yields an empty string: the read fails without throwing, gcount
  // is 0 and the buffer shrinks to nothing. A short file is trimmed to its real length in the same
  // way.
  std::ifstream in(path, std::ios::binary);
  std::string bytes(most, '\0');
  in.read(bytes.data(), static_cast<std::streamsize>(most));
  bytes.resize(static_cast<std::size_t>(in.gcount()));
  return bytes;
}

std::string seconds(double s) { return std::to_string(static_cast<int>(s + 0.5)) + " s"; }

// The most of one piece of the guest's or QEMU's text that a problem quotes.
constexpr std::size_t kMaxQuotedBytes = 200;

}  // namespace

std::string quotedLine(const std::string& text) {
  // Without a newline find returns npos, the largest size, so min falls back to the whole text.
  // The count of cut bytes takes in later lines too: "ab\ncd" becomes "ab [3 more bytes cut]".
  const std::size_t lineEnd = std::min(text.find('\n'), text.size());
  const std::size_t kept = std::min(lineEnd, kMaxQuotedBytes);
  std::string out = text.substr(0, kept);
  if (kept < text.size()) out += " [" + std::to_string(text.size() - kept) + " more bytes cut]";
  return out;
}

namespace {

// The last line of the debug console that is not empty.
std::string lastLineOf(const std::string& log) {
  std::size_t end = log.size();
  while (end > 0 && (log[end - 1] == '\n' || log[end - 1] == '\r')) --end;
  // With no earlier newline rfind gives npos, and adding 1 wraps to 0, the start of the log. The
  // test for 0 keeps end - 1 from wrapping when the log is empty or all line breaks.
  const std::size_t begin = end == 0 ? 0 : log.rfind('\n', end - 1) + 1;
  return log.substr(begin, end - begin);
}

// The board's trace events with the port accesses between them.
std::vector<SeenEntry> mergedTrace(const BoardReport& board, const std::vector<AnchoredPortAccess>& ports) {
  std::vector<SeenEntry> out;
  if (!board.phase) return out;
  std::size_t nextPort = 0;
  // Needs the accesses in rising order of eventBytesBefore, since nextPort only moves forward.
  // With traceBegins 100, one event at 140 and traceEnds 160, an access at 80 is passed over and
  // dropped, those at 100 and 140 go before the event, and one at 160 is added by the last flush.
  auto flushPortsBefore = [&](std::size_t streamAt) {
    sim::Trace group;
    for (; nextPort < ports.size() && ports[nextPort].eventBytesBefore <= streamAt; ++nextPort) {
      if (ports[nextPort].eventBytesBefore >= board.traceBegins) group.push_back(ports[nextPort].access);
    }
    // Each group is folded by itself, so accesses on either side of a board event are not folded
    // together and keep their place around it.
    for (sim::TraceEntry& entry : sim::foldTrace(group)) out.emplace_back(std::move(entry));
  };
  for (const StreamEntry& e : board.trace) {
    flushPortsBefore(e.at);
    out.push_back(e.entry);
  }
  flushPortsBefore(board.traceEnds);
  return out;
}

// bootIn puts only the first problem of a NoProgress or Flooded boot in its error, so both ends
// must add one, and how the boot ended has to stay ahead of what the board's records show.
std::vector<std::string> problemsOf(const FirmwareOutcome& o, const std::optional<std::string>& expectedPhase) {
  std::vector<std::string> problems;
  const std::string last = o.consoleLastLine.empty() ? "nothing" : "\"" + quotedLine(o.consoleLastLine) + "\"";
  // A log can be cut without the machine being stopped, so a non-empty flooded counts by itself,
  // and such a run may also get one of the messages below.
  if (o.boot.end == BootEnd::Flooded || !o.boot.flooded.empty()) {
    problems.push_back("the firmware wrote " + o.boot.flooded + " within " + seconds(o.boot.seconds) +
                       "; the log was cut there" +
                       (o.boot.end == BootEnd::Flooded ? " and the machine stopped" : ""));
  }
  if (o.boot.end == BootEnd::TimedOut) {
    problems.push_back("the machine did not end within " + seconds(o.boot.seconds) +
                       "; the debug console's last line was " + last);
  }
  if (o.boot.end == BootEnd::NoProgress) {
    problems.push_back("the boot made no progress: the board PEIM was never dispatched, giving no sign of life "
                       "within " + seconds(o.boot.seconds) + "; the debug console's last line was " + last);
  }
  if (o.boot.end == BootEnd::ReachedBds) {
    problems.push_back("the firmware went on to BDS: the board PEIM " +
                       std::string(o.board.phase ? "did not end the machine" : "was never dispatched"));
  }
  if (!o.board.phase && !o.board.malformed && o.boot.end == BootEnd::Exited) {
    problems.push_back("QEMU exited with status " + std::to_string(o.boot.exitStatus) +
                       " and the board PEIM never began: " + quotedLine(o.boot.qemuOutput));
  }
  if (o.board.malformed) problems.push_back(*o.board.malformed);
  for (const std::string& e : o.board.errors) problems.push_back("the board PEIM: " + e);
  if (o.board.phase && expectedPhase && *o.board.phase != *expectedPhase) {
    problems.push_back("the board PEIM ran " + *o.board.phase + ", expected " + *expectedPhase);
  }
  // Applies only to Exited, as the ends tested above have messages of their own. A malformed
  // stream is left out because its own text is already in the list.
  if (o.board.phase && !o.board.ended && !o.board.malformed && o.boot.end == BootEnd::Exited) {
    problems.push_back("the machine stopped (QEMU status " + std::to_string(o.boot.exitStatus) +
                       ") before the board PEIM's report ended; the debug console's last line was " + last);
  }
  if (o.board.ended && !o.board.registers) problems.push_back("the board PEIM's report lacks the registers");
  // Either cut brings out both counts, so one of them may read 0.
  if (o.portAccessesCut > 0 || o.boot.traceLinesCut > 0) {
    problems.push_back("the firmware touched the ports past what a run reads back: " +
                       std::to_string(o.portAccessesCut) + " port accesses past the first " +
                       std::to_string(kMaxPortAccesses) + " and " + std::to_string(o.boot.traceLinesCut) +
                       " trace lines past the first " + std::to_string(kMaxKeptTraceLines) + " were cut");
  }
  return problems;
}

}  // namespace

std::vector<std::string> traceLines(const FirmwareOutcome& outcome) {
  std::vector<std::string> lines;
  for (const SeenEntry& entry : outcome.trace) lines.push_back(seenLine(entry));
  return lines;
}

FirmwareOutcome outcomeOf(const QemuBoot& boot, const std::optional<std::string>& expectedPhase) {
  FirmwareOutcome o;
  o.boot = boot;
  const std::string events = logText(boot.events, kMaxEventStreamBytes);
  o.board = readBoardRecords(
      formats::ByteView(reinterpret_cast<const std::uint8_t*>(events.data()), events.size()));
  o.console = logText(boot.console, kMaxLogBytes);
  o.consoleLastLine = lastLineOf(o.console);
  // The board's records must be decoded before mergedTrace can place the port accesses among them.
  // problemsOf comes last because it reads the board, the last console line and the cut count from
  // the outcome.
  const PortTrace ports = readPortTrace(boot.portTrace);
  o.portAccessesCut = ports.accessesCut;
  o.trace = mergedTrace(o.board, ports.accesses);
  o.problems = problemsOf(o, expectedPhase);
  return o;
}

FirmwareOutcome runInFirmware(const sim::Scenario& scenario, const QemuSetup& setup,
                              const std::optional<std::string>& expectedPhase) {
  std::vector<std::uint8_t> encoded = encodeScenario(scenario);
  // The directory must live until outcomeOf has read the logs. With an empty keepDir it is removed
  // on return, so the outcome keeps the texts read from the logs but not the files.
  BootDir dir(setup.keepDir);
  return outcomeOf(bootScenario(setup, encoded, dir.path), expectedPhase);
}

}  // namespace velkor::realcore
