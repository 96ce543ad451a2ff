// The board's monitor commands: what gdb's `monitor` shows of the board
// and the changes it makes to it, each kept as one of gdb's writes.
#include <charconv>
#include <cstdio>
#include <sstream>

#include "emu/gdb/GdbCommands.h"
#include "emu/gdb/GdbPacket.h"
#include "formats/OutsideText.h"
#include "sim/report/Report.h"
#include "sim/model/Status.h"
#include "sim/model/TraceFold.h"
#include "sim/model/WatchedState.h"

namespace velkor::emu::gdb {

namespace {

constexpr std::string_view kMonitorHelp =
    "monitor help                  this list\n"
    "monitor trace [N]             the board's trace so far (its last N lines), each line after the instructions\n"
    "                              run when it happened\n"
    "monitor hobs                  the HOB list so far\n"
    "monitor cmos                  the CMOS bytes: the watched ones before and now, and all 256\n"
    "monitor cmos set I V          sets CMOS byte I to V\n"
    "monitor smbus                 the register file of the controller at 0x1F: the watched ones before and now,\n"
    "                              and all 256\n"
    "monitor smbus set R V         sets register R of the controller to V\n"
    "monitor smbus fail [STATUS]   fails the next SMBus transaction (EFI_DEVICE_ERROR unless a status is given)\n"
    "monitor reset                 starts the run again from the entry point, keeping breakpoints\n"
    "Numbers are decimal or 0x-prefixed hex; every change is listed in the report as made through gdb.\n"
    "Watchpoints: at most 32 at once, each of at most 4 KiB (4096 bytes); gdb puts a refusal down to hardware\n"
    "breakpoints.\n";

// 256 bytes in rows of 16, each row headed by the index of its first.
std::string byteFile(const std::array<uint8_t, 256>& bytes) {
  std::string out;
  for (size_t row = 0; row < bytes.size(); row += 16) {
    char head[8];
    std::snprintf(head, sizeof head, "  %02zx:", row);
    out += head;
    for (size_t i = row; i < row + 16; ++i) {
      char byte[4];
      std::snprintf(byte, sizeof byte, " %02x", bytes[i]);
      out += byte;
    }
    out += "\n";
  }
  return out;
}

std::vector<std::string> words(const std::string& command) {
  std::istringstream in(command);
  std::vector<std::string> out;
  for (std::string word; in >> word;) out.push_back(word);
  return out;
}

// A decimal or 0x-prefixed hex number up to `max`.
std::optional<uint32_t> number(std::string_view text, uint32_t max) {
  int base = 10;
  if (text.starts_with("0x") || text.starts_with("0X")) {
    text.remove_prefix(2);
    base = 16;
  }
  uint32_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, base);
  if (text.empty() || error != std::errc() || end != text.data() + text.size() || value > max) return std::nullopt;
  return value;
}

// How many events of the trace an entry of its folded form stands for.
size_t eventsIn(const sim::TraceEntry& entry) {
  if (const auto* cmos = std::get_if<sim::CmosAccess>(&entry)) return 2 + cmos->delayWrites;
  if (const auto* delays = std::get_if<sim::DelayWrites>(&entry)) return delays->count;
  return 1;
}

// The trace as the report shows it, each line headed by the instructions
// run when its first event happened; the last `last` lines.
std::string countedTrace(const sim::Trace& trace, const std::vector<uint64_t>& instructions, size_t last) {
  const std::vector<sim::TraceEntry> entries = sim::foldTrace(trace);
  std::vector<std::string> lines;
  size_t event = 0;
  for (const sim::TraceEntry& entry : entries) {
    char count[24] = "";
    if (event < instructions.size()) {
      std::snprintf(count, sizeof count, "%12llu", static_cast<unsigned long long>(instructions[event]));
    }
    lines.push_back(std::string(count) + "  " + sim::traceLine(entry));
    event += eventsIn(entry);
  }
  std::string out = "Trace (instructions run  event):\n";
  for (size_t i = lines.size() > last ? lines.size() - last : 0; i < lines.size(); ++i) out += lines[i] + "\n";
  return out;
}

constexpr std::string_view kUsage = "; monitor help lists the commands\n";

}  // namespace

// qRcmd: the command in hex; its output goes to gdb's console.
Answer Commands::monitor(std::string_view, std::string_view hexCommand) {
  const auto bytes = fromHex(hexCommand);
  if (!bytes) return {std::string(kErrorRequest)};
  return monitorCommand(std::string(bytes->begin(), bytes->end()));
}

Answer Commands::monitorCommand(const std::string& command) {
  const std::vector<std::string> w = words(command);
  const auto say = [](std::string text) { return Answer{"OK", Resume::None, std::move(text)}; };
  if (w.empty() || (w[0] == "help" && w.size() == 1)) return say(std::string(kMonitorHelp));
  if (w[0] == "reset" && w.size() == 1) {
    return {"OK", Resume::RestartQuietly, "the run starts again from the entry point; flushregs shows its registers\n"};
  }
  if (board_ == nullptr) return say("no run in progress\n");
  if (w[0] == "trace" && w.size() <= 2) {
    const std::optional<uint32_t> last = w.size() == 2 ? number(w[1], UINT32_MAX) : std::optional<uint32_t>(UINT32_MAX);
    if (!last) return say("monitor trace: expected a number of lines, not \"" + formats::terminalText(w[1]) + "\"" +
                          std::string(kUsage));
    return say(countedTrace(board_->trace(), *eventInstructions_, *last));
  }
  if (w[0] == "hobs" && w.size() == 1) return say(sim::hobListSection(board_->hobMemory().dump()));
  if (w[0] == "cmos" && w.size() == 1) {
    return say("CMOS before -> now:\n" + sim::watchedLines(sim::kWatchedCmos, cmosBefore_, board_->cmos()) +
               "CMOS now:\n" + byteFile(board_->cmos()));
  }
  if (w[0] == "smbus" && w.size() == 1) {
    return say("Controller 0x1F before -> now:\n" +
               sim::watchedLines(sim::kWatchedRegisters, registersBefore_, board_->registers()) +
               "Controller 0x1F registers now:\n" + byteFile(board_->registers()));
  }
  if ((w[0] == "cmos" || w[0] == "smbus") && w.size() == 4 && w[1] == "set") {
    const auto index = number(w[2], 0xFF);
    const auto value = number(w[3], 0xFF);
    if (!index || !value) return say("monitor " + w[0] + " set: expected an index and a value from 0 to 0xff" +
                                     std::string(kUsage));
    const sim::DebuggerChange change = w[0] == "cmos" ? sim::DebuggerChange::Cmos : sim::DebuggerChange::ControllerRegister;
    Write write{change, UC_X86_REG_INVALID, *index, {static_cast<uint8_t>(*value)}};
    if (roomChanges_ == 0 || roomBytes_ < 1) return say(std::string(kNoRoomForWrites));
    apply(*engine_, board_, write);
    record(std::move(write));
    char text[64];
    std::snprintf(text, sizeof text, "%s 0x%02x <- 0x%02x\n", w[0] == "cmos" ? "CMOS" : "controller register", *index,
                  *value);
    return say(text);
  }
  if (w[0] == "smbus" && w.size() <= 3 && w.size() >= 2 && w[1] == "fail") {
    const std::optional<EFI_STATUS> status = w.size() == 3 ? sim::parseStatus(w[2]) : EFI_DEVICE_ERROR;
    if (!status || !EFI_ERROR(*status)) {
      return say("monitor smbus fail: expected an error status such as EFI_DEVICE_ERROR" + std::string(kUsage));
    }
    Write write{sim::DebuggerChange::SmbusFault, UC_X86_REG_INVALID, 0, {}, *status};
    if (roomChanges_ == 0) return say(std::string(kNoRoomForWrites));
    apply(*engine_, board_, write);
    record(std::move(write));
    return say("the next SMBus transaction fails with " + sim::statusText(*status) + "\n");
  }
  return say("unknown monitor command \"" + formats::terminalText(command) + "\"" + std::string(kUsage));
}

}  // namespace velkor::emu::gdb
