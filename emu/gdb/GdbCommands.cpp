// Answering gdb's packets from the engine.
#include "emu/gdb/GdbCommands.h"

#include <algorithm>
#include <cstdio>
#include <vector>

#include "emu/gdb/GdbPacket.h"
#include "sim/Report.h"
#include "sim/WatchedState.h"

namespace velkor::emu::gdb {

namespace {

// gdb's i386 register numbering: the sixteen general, pointer, flag and
// segment registers the engine has, then the x87 registers, which the
// module never uses (it is built without floating point) and which read
// as zero.
constexpr int kGeneralRegisters[] = {
    UC_X86_REG_EAX, UC_X86_REG_ECX, UC_X86_REG_EDX,    UC_X86_REG_EBX, UC_X86_REG_ESP, UC_X86_REG_EBP,
    UC_X86_REG_ESI, UC_X86_REG_EDI, UC_X86_REG_EIP,    UC_X86_REG_EFLAGS, UC_X86_REG_CS, UC_X86_REG_SS,
    UC_X86_REG_DS,  UC_X86_REG_ES,  UC_X86_REG_FS,     UC_X86_REG_GS};
constexpr const char* kGeneralNames[] = {"eax", "ecx", "edx", "ebx", "esp", "ebp", "esi",    "edi",
                                         "eip", "eflags", "cs", "ss", "ds", "es", "fs", "gs"};
constexpr size_t kGeneralCount = std::size(kGeneralRegisters);
static_assert(std::size(kGeneralNames) == kGeneralCount);
// The segment registers come after EFLAGS. The guest runs flat, without a
// descriptor table, so the engine cannot load another selector into one.
constexpr size_t kFirstSegment = 10;
constexpr size_t kStackRegisters = 8;   // st0..st7, 10 bytes each
constexpr size_t kStackRegisterBytes = 10;
constexpr size_t kControlRegisters = 8;  // fctrl..fop, 4 bytes each
constexpr uint32_t kMaxTransfer = 0x1000;

constexpr std::string_view kTargetXml = R"(<?xml version="1.0"?>
<!DOCTYPE target SYSTEM "gdb-target.dtd">
<target version="1.0">
  <architecture>i386</architecture>
  <feature name="org.gnu.gdb.i386.core">
    <reg name="eax" bitsize="32" type="int32" regnum="0"/>
    <reg name="ecx" bitsize="32" type="int32"/>
    <reg name="edx" bitsize="32" type="int32"/>
    <reg name="ebx" bitsize="32" type="int32"/>
    <reg name="esp" bitsize="32" type="data_ptr"/>
    <reg name="ebp" bitsize="32" type="data_ptr"/>
    <reg name="esi" bitsize="32" type="int32"/>
    <reg name="edi" bitsize="32" type="int32"/>
    <reg name="eip" bitsize="32" type="code_ptr"/>
    <reg name="eflags" bitsize="32" type="int32"/>
    <reg name="cs" bitsize="32" type="int32"/>
    <reg name="ss" bitsize="32" type="int32"/>
    <reg name="ds" bitsize="32" type="int32"/>
    <reg name="es" bitsize="32" type="int32"/>
    <reg name="fs" bitsize="32" type="int32"/>
    <reg name="gs" bitsize="32" type="int32"/>
    <reg name="st0" bitsize="80" type="i387_ext"/>
    <reg name="st1" bitsize="80" type="i387_ext"/>
    <reg name="st2" bitsize="80" type="i387_ext"/>
    <reg name="st3" bitsize="80" type="i387_ext"/>
    <reg name="st4" bitsize="80" type="i387_ext"/>
    <reg name="st5" bitsize="80" type="i387_ext"/>
    <reg name="st6" bitsize="80" type="i387_ext"/>
    <reg name="st7" bitsize="80" type="i387_ext"/>
    <reg name="fctrl" bitsize="32" type="int" group="float"/>
    <reg name="fstat" bitsize="32" type="int" group="float"/>
    <reg name="ftag" bitsize="32" type="int" group="float"/>
    <reg name="fiseg" bitsize="32" type="int" group="float"/>
    <reg name="fioff" bitsize="32" type="int" group="float"/>
    <reg name="foseg" bitsize="32" type="int" group="float"/>
    <reg name="fooff" bitsize="32" type="int" group="float"/>
    <reg name="fop" bitsize="32" type="int" group="float"/>
  </feature>
</target>
)";

constexpr std::string_view kErrorMemory = "E14";  // EFAULT
constexpr std::string_view kErrorRequest = "E16";
constexpr std::string_view kErrorFull = "E1c";  // ENOSPC

constexpr std::string_view kMonitorHelp =
    "monitor help    this list\n"
    "monitor trace   the board's trace so far, as the report shows it\n"
    "monitor hobs    the HOB list so far\n"
    "monitor cmos    the CMOS bytes: the watched ones before and now, and all 256\n"
    "monitor smbus   the register file of the controller at 0x1F: the watched ones before and now, and all 256\n";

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

bool startsWith(std::string_view text, std::string_view prefix) { return text.substr(0, prefix.size()) == prefix; }

// "addr,len" as two hex numbers.
std::optional<std::pair<uint32_t, uint32_t>> addressAndLength(std::string_view text) {
  const size_t comma = text.find(',');
  if (comma == std::string_view::npos) return std::nullopt;
  const auto address = parseNumber(text.substr(0, comma));
  const auto length = parseNumber(text.substr(comma + 1));
  if (!address || !length) return std::nullopt;
  return std::pair{*address, *length};
}

}  // namespace

void apply(Engine& engine, const Write& write) {
  if (write.reg != UC_X86_REG_INVALID) {
    uint32_t value = 0;
    for (size_t i = 0; i < write.bytes.size() && i < 4; ++i) value |= static_cast<uint32_t>(write.bytes[i]) << 8 * i;
    engine.setReg(write.reg, value);
    return;
  }
  engine.load(write.address, write.bytes);
  engine.forgetCode(write.address, write.bytes.size());
}

sim::DebuggerWrite describe(const Write& write, uint64_t instruction) {
  sim::DebuggerWrite out{instruction, std::nullopt, write.address, write.bytes};
  for (size_t i = 0; i < kGeneralCount; ++i) {
    if (kGeneralRegisters[i] == write.reg) out.reg = kGeneralNames[i];
  }
  return out;
}

void Commands::attach(Engine& engine, const sim::Board* board) {
  engine_ = &engine;
  board_ = board;
  if (board_ != nullptr) {
    cmosBefore_ = board_->cmos();
    registersBefore_ = board_->registers();
  }
}

void Commands::clearBreakpoints() {
  breakpoints_.clear();
  watchpoints_.clear();
}

std::optional<std::string> Commands::watchHit(uint32_t address, uint64_t size, bool write) const {
  const uint64_t end = address + size;
  for (const Watchpoint& w : watchpoints_) {
    if (w.kind == WatchKind::Write && !write) continue;
    if (w.kind == WatchKind::Read && write) continue;
    if (address >= uint64_t{w.address} + w.length || end <= w.address) continue;
    const char* reason = w.kind == WatchKind::Write ? "watch" : w.kind == WatchKind::Read ? "rwatch" : "awatch";
    char reply[48];
    std::snprintf(reply, sizeof reply, "T05%s:%x;", reason, std::max(address, w.address));
    return std::string(reply);
  }
  return std::nullopt;
}

Answer Commands::handle(std::string_view packet) {
  if (packet == "?") return {std::string(kStopped)};
  if (packet == "g") return {readRegisters()};
  if (startsWith(packet, "G")) return {writeRegisters(packet.substr(1))};
  if (startsWith(packet, "p")) return {readRegister(packet.substr(1))};
  if (startsWith(packet, "P")) return {writeRegister(packet.substr(1))};
  if (startsWith(packet, "m")) return {readMemory(packet.substr(1))};
  if (startsWith(packet, "M")) return {writeMemory(packet.substr(1))};
  if (startsWith(packet, "Z0,")) return {breakpoint(packet.substr(3), true)};
  if (startsWith(packet, "z0,")) return {breakpoint(packet.substr(3), false)};
  for (char type : {'2', '3', '4'}) {
    if (packet.size() > 2 && packet[1] == type && packet[2] == ',') {
      if (packet[0] == 'Z') return {watchpoint(type, packet.substr(3), true)};
      if (packet[0] == 'z') return {watchpoint(type, packet.substr(3), false)};
    }
  }
  if (packet == "bc") return {std::nullopt, Resume::ReverseContinue};
  if (packet == "bs") return {std::nullopt, Resume::ReverseStep};
  if (startsWith(packet, "qRcmd,")) return monitor(packet.substr(6));
  // The resume address gdb may add is always the current EIP here.
  if (startsWith(packet, "c")) return {std::nullopt, Resume::Continue};
  if (startsWith(packet, "s")) return {std::nullopt, Resume::Step};
  if (startsWith(packet, "D")) return {"OK", Resume::Detach};
  if (packet == "k") return {std::nullopt, Resume::Kill};
  if (startsWith(packet, "vKill")) return {"OK", Resume::Kill};
  if (startsWith(packet, "qSupported")) return {"PacketSize=4000;qXfer:features:read+;swbreak+;ReverseStep+;ReverseContinue+"};
  if (startsWith(packet, "qXfer:features:read:")) return {targetDescription(packet.substr(20))};
  if (packet == "qOffsets") {
    char text[64];
    std::snprintf(text, sizeof text, "Text=%x;Data=%x;Bss=%x", loadAddress_, loadAddress_, loadAddress_);
    return {std::string(text)};
  }
  // The run was there before gdb came: on quit, detach rather than kill.
  if (packet == "qAttached") return {"1"};
  if (startsWith(packet, "H") || startsWith(packet, "T")) return {"OK"};
  // Anything else is not supported, which an empty reply says.
  return {std::string()};
}

std::string Commands::readRegisters() const {
  std::string text;
  for (int id : kGeneralRegisters) text += registerHex(engine_->reg(id));
  text += std::string(2 * (kStackRegisters * kStackRegisterBytes + kControlRegisters * 4), '0');
  return text;
}

// A register as gdb numbers it; false when the engine cannot hold the
// value, which leaves the register as it was.
bool Commands::setRegister(size_t number, uint32_t value) {
  const int id = kGeneralRegisters[number];
  if (engine_->reg(id) == value) return true;
  if (number >= kFirstSegment) return false;
  engine_->setReg(id, value);
  writes_.push_back({id, 0, {static_cast<uint8_t>(value), static_cast<uint8_t>(value >> 8),
                             static_cast<uint8_t>(value >> 16), static_cast<uint8_t>(value >> 24)}});
  return true;
}

std::string Commands::writeRegisters(std::string_view hex) {
  if (hex.size() < 8 * kGeneralCount) return std::string(kErrorRequest);
  uint32_t values[kGeneralCount];
  for (size_t i = 0; i < kGeneralCount; ++i) {
    const auto value = parseRegister(hex.substr(8 * i, 8));
    if (!value) return std::string(kErrorRequest);
    if (i >= kFirstSegment && *value != engine_->reg(kGeneralRegisters[i])) return std::string(kErrorRequest);
    values[i] = *value;
  }
  for (size_t i = 0; i < kGeneralCount; ++i) setRegister(i, values[i]);
  return "OK";
}

std::string Commands::readRegister(std::string_view number) const {
  const auto n = parseNumber(number);
  if (!n) return std::string(kErrorRequest);
  if (*n < kGeneralCount) return registerHex(engine_->reg(kGeneralRegisters[*n]));
  if (*n < kGeneralCount + kStackRegisters) return std::string(2 * kStackRegisterBytes, '0');
  if (*n < kGeneralCount + kStackRegisters + kControlRegisters) return std::string(8, '0');
  return std::string(kErrorRequest);
}

std::string Commands::writeRegister(std::string_view assignment) {
  const size_t equals = assignment.find('=');
  if (equals == std::string_view::npos) return std::string(kErrorRequest);
  const auto n = parseNumber(assignment.substr(0, equals));
  if (!n || *n >= kGeneralCount + kStackRegisters + kControlRegisters) return std::string(kErrorRequest);
  if (*n >= kGeneralCount) return "OK";  // the x87 registers stay zero
  const auto value = parseRegister(assignment.substr(equals + 1));
  if (!value || !setRegister(*n, *value)) return std::string(kErrorRequest);
  return "OK";
}

std::string Commands::readMemory(std::string_view request) const {
  const auto range = addressAndLength(request);
  if (!range || range->second > kMaxTransfer) return std::string(kErrorRequest);
  std::vector<uint8_t> bytes(range->second);
  if (!engine_->peek(range->first, bytes)) return std::string(kErrorMemory);
  return toHex(bytes);
}

std::string Commands::writeMemory(std::string_view request) {
  const size_t colon = request.find(':');
  if (colon == std::string_view::npos) return std::string(kErrorRequest);
  const auto range = addressAndLength(request.substr(0, colon));
  const auto bytes = fromHex(request.substr(colon + 1));
  if (!range || !bytes || bytes->size() != range->second) return std::string(kErrorRequest);
  if (bytes->empty()) return "OK";
  if (!engine_->hasAccess(range->first, bytes->size(), UC_PROT_NONE)) return std::string(kErrorMemory);
  Write write{UC_X86_REG_INVALID, range->first, std::move(*bytes)};
  apply(*engine_, write);
  writes_.push_back(std::move(write));
  return "OK";
}

std::string Commands::breakpoint(std::string_view request, bool insert) {
  const auto place = addressAndLength(request);
  if (!place) return std::string(kErrorRequest);
  if (!insert) {
    breakpoints_.erase(place->first);
    return "OK";
  }
  if (!engine_->hasAccess(place->first, 1, UC_PROT_NONE)) return std::string(kErrorMemory);
  if (breakpoints_.size() >= kMaxBreakpoints && !breakpointAt(place->first)) return std::string(kErrorFull);
  breakpoints_.insert(place->first);
  return "OK";
}

// "addr,length" of a write (type 2), read (3) or access (4) watchpoint.
std::string Commands::watchpoint(char type, std::string_view request, bool insert) {
  const auto place = addressAndLength(request);
  if (!place || place->second == 0 || place->second > kMaxWatchLength) return std::string(kErrorRequest);
  const WatchKind kind = type == '2' ? WatchKind::Write : type == '3' ? WatchKind::Read : WatchKind::Access;
  const Watchpoint watch{kind, place->first, place->second};
  const auto found = std::find(watchpoints_.begin(), watchpoints_.end(), watch);
  if (!insert) {
    if (found != watchpoints_.end()) watchpoints_.erase(found);
    return "OK";
  }
  if (!engine_->hasAccess(place->first, place->second, UC_PROT_NONE)) return std::string(kErrorMemory);
  if (found != watchpoints_.end()) return "OK";
  if (watchpoints_.size() >= kMaxWatchpoints) return std::string(kErrorFull);
  watchpoints_.push_back(watch);
  return "OK";
}

// qRcmd: the command in hex; its output goes to gdb's console.
Answer Commands::monitor(std::string_view hexCommand) const {
  const auto bytes = fromHex(hexCommand);
  if (!bytes) return {std::string(kErrorRequest)};
  const std::string command(bytes->begin(), bytes->end());
  if (command == "help" || command.empty()) return {"OK", Resume::None, std::string(kMonitorHelp)};
  if (board_ == nullptr) return {"OK", Resume::None, "no run in progress\n"};
  if (command == "trace") return {"OK", Resume::None, sim::traceSection(board_->trace())};
  if (command == "hobs") return {"OK", Resume::None, sim::hobListSection(board_->hobMemory().dump())};
  if (command == "cmos") {
    return {"OK", Resume::None,
            "CMOS before -> now:\n" + sim::watchedLines(sim::kWatchedCmos, cmosBefore_, board_->cmos()) +
                "CMOS now:\n" + byteFile(board_->cmos())};
  }
  if (command == "smbus") {
    return {"OK", Resume::None,
            "Controller 0x1F before -> now:\n" +
                sim::watchedLines(sim::kWatchedRegisters, registersBefore_, board_->registers()) +
                "Controller 0x1F registers now:\n" + byteFile(board_->registers())};
  }
  std::string unknown;
  for (char c : command) unknown += (c >= 0x20 && c < 0x7f) ? c : '?';
  return {"OK", Resume::None, "unknown monitor command \"" + unknown + "\"; monitor help lists them\n"};
}

// "target.xml:offset,length": the slice, "m" when more follows, "l" when
// it is the last.
std::string Commands::targetDescription(std::string_view request) const {
  constexpr std::string_view kAnnex = "target.xml:";
  if (!startsWith(request, kAnnex)) return std::string(kErrorRequest);
  const auto range = addressAndLength(request.substr(kAnnex.size()));
  if (!range) return std::string(kErrorRequest);
  if (range->first >= kTargetXml.size()) return "l";
  const std::string_view slice = kTargetXml.substr(range->first, range->second);
  const bool last = range->first + slice.size() >= kTargetXml.size();
  return (last ? "l" : "m") + std::string(slice);
}

}  // namespace velkor::emu::gdb
