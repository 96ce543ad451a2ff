// Answering gdb's packets from the engine.
#include "emu/gdb/GdbCommands.h"

#include <algorithm>
#include <cstdio>
#include <vector>

#include "emu/engine/GuestLayout.h"
#include "emu/gdb/BoardSymbols.h"
#include "emu/gdb/GdbPacket.h"
#include "emu/gdb/GdbRegisters.h"

namespace velkor::emu::gdb {

namespace {

constexpr uint32_t kMaxTransfer = 0x1000;

constexpr std::string_view kSupported =
    "PacketSize=4000;qXfer:features:read+;qXfer:libraries:read+;swbreak+;ReverseStep+;ReverseContinue+";
// The one file gdb may open (the board's symbols), its descriptor, and the
// most of it one read returns.
constexpr uint32_t kBoardSymbolsFd = 7;
constexpr uint32_t kMaxFileRead = 0x800;
constexpr std::string_view kNoSuchFile = "F-1,2";  // ENOENT
constexpr std::string_view kBadFile = "F-1,9";     // EBADF



// "addr,len" as two hex numbers.
std::optional<std::pair<uint32_t, uint32_t>> addressAndLength(std::string_view text) {
  const size_t comma = text.find(',');
  if (comma == std::string_view::npos) return std::nullopt;
  const auto address = parseNumber(text.substr(0, comma));
  const auto length = parseNumber(text.substr(comma + 1));
  if (!address || !length) return std::nullopt;
  return std::pair{*address, *length};
}

Answer reply(std::string_view text) { return {std::string(text)}; }

// "offset,length" of a document: the slice, "m" when more follows, "l"
// when it is the last.
Answer slice(std::string_view document, std::string_view request) {
  const auto range = addressAndLength(request);
  if (!range) return reply(kErrorRequest);
  if (range->first >= document.size()) return reply("l");
  const std::string_view part = document.substr(range->first, range->second);
  const bool last = range->first + part.size() >= document.size();
  return {(last ? "l" : "m") + std::string(part)};
}

// The CRC that gdb's compare-sections computes: CRC-32 with polynomial
// 0x04c11db7, most significant bit first, from all ones, not inverted.
uint32_t crcStep(uint32_t crc, uint8_t byte) {
  crc ^= static_cast<uint32_t>(byte) << 24;
  for (int bit = 0; bit < 8; ++bit) crc = crc & 0x80000000u ? crc << 1 ^ 0x04c11db7u : crc << 1;
  return crc;
}

}  // namespace

// Longer names before the shorter ones they begin with.
const Commands::Handler Commands::kHandlers[] = {
    {"?", false, false, &Commands::stopReason},
    {"g", false, true, &Commands::readRegisters},
    {"G", true, true, &Commands::writeRegisters},
    {"p", true, true, &Commands::readRegister},
    {"P", true, true, &Commands::writeRegister},
    {"m", true, true, &Commands::readMemory},
    {"M", true, true, &Commands::writeMemory},
    {"qCRC:", true, true, &Commands::memoryCrc},
    {"Z0,", true, true, &Commands::breakpoint},
    {"z0,", true, false, &Commands::breakpoint},
    {"Z2,", true, true, &Commands::watchpoint},
    {"Z3,", true, true, &Commands::watchpoint},
    {"Z4,", true, true, &Commands::watchpoint},
    {"z2,", true, false, &Commands::watchpoint},
    {"z3,", true, false, &Commands::watchpoint},
    {"z4,", true, false, &Commands::watchpoint},
    {"bc", false, true, &Commands::resume},
    {"bs", false, true, &Commands::resume},
    {"qRcmd,", true, false, &Commands::monitor},
    // The resume address gdb may add is always the current EIP here.
    {"c", true, true, &Commands::resume},
    {"s", true, true, &Commands::resume},
    {"D", true, false, &Commands::resume},
    {"k", false, false, &Commands::resume},
    {"vKill", true, false, &Commands::resume},
    {"vRun", true, false, &Commands::resume},
    {"R", true, false, &Commands::resume},
    {"!", false, false, &Commands::extendedMode},
    {"qSupported", true, false, &Commands::supported},
    {"qXfer:features:read:", true, false, &Commands::targetDescription},
    {"qXfer:libraries:read::", true, false, &Commands::libraries},
    {"vFile:", true, false, &Commands::file},
    {"qOffsets", false, false, &Commands::offsets},
    {"qAttached", false, false, &Commands::attached},
    {"H", true, false, &Commands::acknowledged},
    {"T", true, false, &Commands::acknowledged},
};

void Commands::attach(Engine& engine, sim::Board* board, const std::vector<uint64_t>* eventInstructions) {
  engine_ = &engine;
  board_ = board;
  eventInstructions_ = eventInstructions;
  if (board_ != nullptr) {
    cmosBefore_ = board_->cmos();
    registersBefore_ = board_->registers();
  }
}

void Commands::imageLinkedAt(uint32_t linkBase, std::vector<uint32_t> fixups) {
  linkBase_ = linkBase;
  fixups_ = std::move(fixups);
  std::sort(fixups_.begin(), fixups_.end());
}

void Commands::detachRun() {
  engine_ = nullptr;
  board_ = nullptr;
  eventInstructions_ = nullptr;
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
    char text[48];
    std::snprintf(text, sizeof text, "T05%s:%x;", reason, std::max(address, w.address));
    return std::string(text);
  }
  return std::nullopt;
}

Answer Commands::handle(std::string_view packet) {
  for (const Handler& h : kHandlers) {
    const bool matches = h.prefix ? packet.starts_with(h.name) : packet == h.name;
    if (!matches) continue;
    // A run that has ended has no registers or memory to show.
    if (h.needsRun && engine_ == nullptr) return reply(kErrorRequest);
    return (this->*h.answer)(h.name, packet.substr(h.name.size()));
  }
  // Anything else is not supported, which an empty reply says.
  return reply("");
}

Answer Commands::stopReason(std::string_view, std::string_view) {
  // Without a run, the last one has exited.
  return reply(engine_ == nullptr ? "W00" : kStopped);
}

Answer Commands::readRegisters(std::string_view, std::string_view) { return {allRegistersHex(*engine_)}; }

uint32_t Commands::registerValue(size_t number) const { return engine_->reg(registerInfo(number)->id); }

// A general register as gdb numbers it; false when the engine cannot hold
// the value, which leaves the register as it was.
bool Commands::setRegister(size_t number, uint32_t value) {
  const RegisterInfo& info = *registerInfo(number);
  if (registerValue(number) == value) return true;
  if (info.write != RegisterWrite::Value) return false;
  Write write{sim::DebuggerChange::Register, info.id, 0,
              {static_cast<uint8_t>(value), static_cast<uint8_t>(value >> 8), static_cast<uint8_t>(value >> 16),
               static_cast<uint8_t>(value >> 24)}};
  if (roomChanges_ == 0 || roomBytes_ < write.bytes.size()) return false;
  engine_->setReg(info.id, value);
  return record(std::move(write));
}

bool Commands::record(Write write) {
  if (roomChanges_ == 0 || roomBytes_ < write.bytes.size()) return false;
  --roomChanges_;
  roomBytes_ -= write.bytes.size();
  writes_.push_back(std::move(write));
  return true;
}

// The block's general registers are taken; the x87 and control registers
// after them are as the engine keeps them.
Answer Commands::writeRegisters(std::string_view, std::string_view hex) {
  if (hex.size() < 8 * kGeneralRegisterCount) return reply(kErrorRequest);
  uint32_t values[kGeneralRegisterCount];
  for (size_t i = 0; i < kGeneralRegisterCount; ++i) {
    const auto value = parseRegister(hex.substr(8 * i, 8));
    if (!value) return reply(kErrorRequest);
    if (registerInfo(i)->write != RegisterWrite::Value && *value != registerValue(i)) return reply(kErrorRequest);
    values[i] = *value;
  }
  for (size_t i = 0; i < kGeneralRegisterCount; ++i) setRegister(i, values[i]);
  return reply("OK");
}

Answer Commands::readRegister(std::string_view, std::string_view number) {
  const auto n = parseNumber(number);
  if (!n || registerInfo(*n) == nullptr) return reply(kErrorRequest);
  return {numberedRegisterHex(*engine_, *n)};
}

Answer Commands::writeRegister(std::string_view, std::string_view assignment) {
  const size_t equals = assignment.find('=');
  if (equals == std::string_view::npos) return reply(kErrorRequest);
  const auto n = parseNumber(assignment.substr(0, equals));
  const RegisterInfo* info = n ? registerInfo(*n) : nullptr;
  if (info == nullptr) return reply(kErrorRequest);
  const std::string_view hex = assignment.substr(equals + 1);
  if (info->write == RegisterWrite::Ignored) return reply("OK");
  if (*n >= kGeneralRegisterCount) {
    // A control register keeps its value: only that value is accepted.
    return reply(hex == numberedRegisterHex(*engine_, *n) ? "OK" : kErrorRequest);
  }
  const auto value = parseRegister(hex);
  if (!value || !setRegister(*n, *value)) return reply(kErrorRequest);
  return reply("OK");
}

Answer Commands::readMemory(std::string_view, std::string_view request) {
  const auto range = addressAndLength(request);
  if (!range || range->second > kMaxTransfer) return reply(kErrorRequest);
  std::vector<uint8_t> bytes(range->second);
  if (!engine_->peek(range->first, bytes)) return reply(kErrorMemory);
  return {toHex(bytes)};
}

Answer Commands::writeMemory(std::string_view, std::string_view request) {
  const size_t colon = request.find(':');
  if (colon == std::string_view::npos) return reply(kErrorRequest);
  const auto range = addressAndLength(request.substr(0, colon));
  const auto bytes = fromHex(request.substr(colon + 1));
  if (!range || !bytes || bytes->size() != range->second) return reply(kErrorRequest);
  if (bytes->empty()) return reply("OK");
  if (!engine_->hasAccess(range->first, bytes->size(), UC_PROT_NONE)) return reply(kErrorMemory);
  Write write{sim::DebuggerChange::Memory, UC_X86_REG_INVALID, range->first, std::move(*bytes)};
  if (roomChanges_ == 0 || roomBytes_ < write.bytes.size()) {
    return {std::string(kErrorFull), Resume::None, std::string(kNoRoomForWrites)};
  }
  apply(*engine_, board_, write);
  record(std::move(write));
  return reply("OK");
}

// The bytes of the image at link address `address`, with its fixups
// undone; nothing unless the whole range lies in the image as loaded.
std::optional<std::vector<uint8_t>> Commands::linkedBytes(uint32_t address, uint32_t length) const {
  if (!linkBase_ || address < *linkBase_ || loadAddress_ == *linkBase_) return std::nullopt;
  const uint32_t rva = address - *linkBase_;
  if (uint64_t{loadAddress_} + rva + length > UINT32_MAX || !engine_->hasAccess(loadAddress_ + rva, length, UC_PROT_NONE)) {
    return std::nullopt;
  }
  // With up to three bytes on either side, for fixups that straddle an end.
  const uint32_t before = std::min<uint32_t>(rva, 3);
  uint32_t after = 3;
  while (after > 0 && !engine_->hasAccess(loadAddress_ + rva + length, after, UC_PROT_NONE)) --after;
  std::vector<uint8_t> bytes(before + length + after);
  if (!engine_->peek(loadAddress_ + rva - before, bytes)) return std::nullopt;
  const uint32_t delta = loadAddress_ - *linkBase_;
  for (auto f = std::lower_bound(fixups_.begin(), fixups_.end(), rva - before);
       f != fixups_.end() && *f < rva + length; ++f) {
    const size_t at = *f - (rva - before);
    if (at + 4 > bytes.size()) continue;
    uint32_t value = 0;
    for (int i = 0; i < 4; ++i) value |= static_cast<uint32_t>(bytes[at + i]) << 8 * i;
    value -= delta;
    for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<uint8_t>(value >> 8 * i);
  }
  return std::vector<uint8_t>(bytes.begin() + before, bytes.begin() + before + length);
}

// "addr,length": read in pieces, so that a long range costs no more
// memory than a short one. gdb's compare-sections asks for a section at
// its link address, which qOffsets does not move: there, where nothing
// else is mapped, the image's bytes are taken as linked.
Answer Commands::memoryCrc(std::string_view, std::string_view request) {
  const auto range = addressAndLength(request);
  if (!range) return reply(kErrorRequest);
  if (!engine_->hasAccess(range->first, range->second, UC_PROT_NONE)) {
    const auto linked = linkedBytes(range->first, range->second);
    if (!linked) return reply(kErrorMemory);
    uint32_t crc = 0xffffffffu;
    for (uint8_t byte : *linked) crc = crcStep(crc, byte);
    char text[16];
    std::snprintf(text, sizeof text, "C%08x", crc);
    return {std::string(text)};
  }
  if (!engine_->hasAccess(range->first, range->second, UC_PROT_NONE)) return reply(kErrorMemory);
  uint32_t crc = 0xffffffffu;
  std::vector<uint8_t> piece(kMaxTransfer);
  for (uint64_t done = 0; done < range->second; done += piece.size()) {
    piece.resize(std::min<uint64_t>(kMaxTransfer, range->second - done));
    if (!engine_->peek(static_cast<uint32_t>(range->first + done), piece)) return reply(kErrorMemory);
    for (uint8_t byte : piece) crc = crcStep(crc, byte);
  }
  char text[16];
  std::snprintf(text, sizeof text, "C%08x", crc);
  return {std::string(text)};
}

Answer Commands::breakpoint(std::string_view name, std::string_view request) {
  const auto place = addressAndLength(request);
  if (!place) return reply(kErrorRequest);
  if (name[0] == 'z') {
    breakpoints_.erase(place->first);
    return reply("OK");
  }
  if (!engine_->hasAccess(place->first, 1, UC_PROT_NONE)) return reply(kErrorMemory);
  if (breakpoints_.size() >= kMaxBreakpoints && !breakpointAt(place->first)) return reply(kErrorFull);
  breakpoints_.insert(place->first);
  return reply("OK");
}

// "addr,length" of a write (type 2), read (3) or access (4) watchpoint.
// gdb takes no console text in reply to these, so the bounds are named
// by `monitor help`.
Answer Commands::watchpoint(std::string_view name, std::string_view request) {
  const auto place = addressAndLength(request);
  if (!place || place->second == 0 || place->second > kMaxWatchLength) return reply(kErrorRequest);
  const WatchKind kind = name[1] == '2' ? WatchKind::Write : name[1] == '3' ? WatchKind::Read : WatchKind::Access;
  const Watchpoint watch{kind, place->first, place->second};
  const auto found = std::find(watchpoints_.begin(), watchpoints_.end(), watch);
  if (name[0] == 'z') {
    if (found != watchpoints_.end()) watchpoints_.erase(found);
    return reply("OK");
  }
  if (!engine_->hasAccess(place->first, place->second, UC_PROT_NONE)) return reply(kErrorMemory);
  if (found != watchpoints_.end()) return reply("OK");
  if (watchpoints_.size() >= kMaxWatchpoints) return reply(kErrorFull);
  watchpoints_.push_back(watch);
  return reply("OK");
}

Answer Commands::supported(std::string_view, std::string_view) { return reply(kSupported); }

// "target.xml:offset,length".
Answer Commands::targetDescription(std::string_view, std::string_view request) {
  constexpr std::string_view kAnnex = "target.xml:";
  if (!request.starts_with(kAnnex)) return reply(kErrorRequest);
  return slice(targetXml(), request.substr(kAnnex.size()));
}

// The board's symbols as a shared library at the trap page.
Answer Commands::libraries(std::string_view, std::string_view request) { return slice(libraryList(), request); }

// The host I/O gdb reads a library with: the board's symbols can be
// opened, read and stat'ed; nothing else exists.
Answer Commands::file(std::string_view, std::string_view request) {
  const size_t colon = request.find(':');
  const std::string_view op = request.substr(0, colon);
  const std::string_view args = colon == std::string_view::npos ? std::string_view() : request.substr(colon + 1);
  const std::string& symbols = boardSymbols();
  if (op == "setfs") return reply("F0");
  if (op == "open") {
    const auto name = fromHex(args.substr(0, args.find(',')));
    if (!name || std::string_view(reinterpret_cast<const char*>(name->data()), name->size()) != kBoardSymbolsName) {
      return reply(kNoSuchFile);
    }
    return {"F" + std::to_string(kBoardSymbolsFd)};
  }
  const auto fd = parseNumber(args.substr(0, args.find(',')));
  if (op == "close") return reply(fd == kBoardSymbolsFd ? "F0" : kBadFile);
  if (op == "pread") {
    const auto place = addressAndLength(args.substr(args.find(',') + 1));  // "count,offset"
    if (fd != kBoardSymbolsFd || !place) return reply(kBadFile);
    const uint32_t offset = place->second;
    const std::string_view data = offset >= symbols.size()
                                      ? std::string_view()
                                      : std::string_view(symbols).substr(offset, std::min(place->first, kMaxFileRead));
    char head[16];
    std::snprintf(head, sizeof head, "F%zx;", data.size());
    return {head + escapeBinary(data)};
  }
  if (op == "fstat") {
    if (fd != kBoardSymbolsFd) return reply(kBadFile);
    // The protocol's stat: big-endian fields, a regular read-only file of
    // the symbols' size.
    std::string stat(64, '\0');
    const auto put = [&stat](size_t at, uint64_t value, size_t bytes) {
      for (size_t i = 0; i < bytes; ++i) stat[at + i] = static_cast<char>(value >> 8 * (bytes - 1 - i));
    };
    put(8, 0100444, 4);          // st_mode
    put(12, 1, 4);               // st_nlink
    put(28, symbols.size(), 8);  // st_size
    put(36, layout::kPage, 8);   // st_blksize
    return {"F40;" + escapeBinary(stat)};
  }
  return reply("");
}

Answer Commands::offsets(std::string_view, std::string_view) {
  char text[64];
  std::snprintf(text, sizeof text, "Text=%x;Data=%x;Bss=%x", loadAddress_, loadAddress_, loadAddress_);
  return {std::string(text)};
}

// The run was there before gdb came: on quit, detach rather than kill.
Answer Commands::attached(std::string_view, std::string_view) { return reply("1"); }

Answer Commands::extendedMode(std::string_view, std::string_view) {
  extended_ = true;
  return reply("OK");
}

Answer Commands::acknowledged(std::string_view, std::string_view) { return reply("OK"); }

// The requests that move the run. In the extended protocol a kill ends
// the run but not the session: the run waits at its entry point for the
// next `run`.
Answer Commands::resume(std::string_view name, std::string_view) {
  if (name == "bc") return {std::nullopt, Resume::ReverseContinue};
  if (name == "bs") return {std::nullopt, Resume::ReverseStep};
  if (name == "c") return {std::nullopt, Resume::Continue};
  if (name == "s") return {std::nullopt, Resume::Step};
  if (name == "D") return {"OK", Resume::Detach};
  if (name == "vRun") return {std::nullopt, Resume::Restart};
  if (name == "R") return {std::nullopt, Resume::RestartQuietly};
  const Resume kill = extended_ ? Resume::RestartQuietly : Resume::Kill;
  if (name == "k") return {std::nullopt, kill};
  return {"OK", kill};  // vKill
}

}  // namespace velkor::emu::gdb
