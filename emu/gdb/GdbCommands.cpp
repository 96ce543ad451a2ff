// Answering gdb's packets from the engine.
#include "emu/gdb/GdbCommands.h"

#include <cstdio>
#include <vector>

#include "emu/gdb/GdbPacket.h"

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
constexpr size_t kGeneralCount = std::size(kGeneralRegisters);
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
  // The resume address gdb may add is always the current EIP here.
  if (startsWith(packet, "c")) return {std::nullopt, Resume::Continue};
  if (startsWith(packet, "s")) return {std::nullopt, Resume::Step};
  if (startsWith(packet, "D")) return {"OK", Resume::Detach};
  if (packet == "k") return {std::nullopt, Resume::Kill};
  if (startsWith(packet, "vKill")) return {"OK", Resume::Kill};
  if (startsWith(packet, "qSupported")) return {"PacketSize=4000;qXfer:features:read+;swbreak+"};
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
  for (int id : kGeneralRegisters) text += registerHex(engine_.reg(id));
  text += std::string(2 * (kStackRegisters * kStackRegisterBytes + kControlRegisters * 4), '0');
  return text;
}

std::string Commands::writeRegisters(std::string_view hex) {
  if (hex.size() < 8 * kGeneralCount) return std::string(kErrorRequest);
  for (size_t i = 0; i < kGeneralCount; ++i) {
    const auto value = parseRegister(hex.substr(8 * i, 8));
    if (!value) return std::string(kErrorRequest);
    if (engine_.reg(kGeneralRegisters[i]) != *value) engine_.setReg(kGeneralRegisters[i], *value);
  }
  return "OK";
}

std::string Commands::readRegister(std::string_view number) const {
  const auto n = parseNumber(number);
  if (!n) return std::string(kErrorRequest);
  if (*n < kGeneralCount) return registerHex(engine_.reg(kGeneralRegisters[*n]));
  if (*n < kGeneralCount + kStackRegisters) return std::string(2 * kStackRegisterBytes, '0');
  if (*n < kGeneralCount + kStackRegisters + kControlRegisters) return std::string(8, '0');
  return std::string(kErrorRequest);
}

std::string Commands::writeRegister(std::string_view assignment) {
  const size_t equals = assignment.find('=');
  if (equals == std::string_view::npos) return std::string(kErrorRequest);
  const auto n = parseNumber(assignment.substr(0, equals));
  if (!n) return std::string(kErrorRequest);
  if (*n >= kGeneralCount) return "OK";  // the x87 registers stay zero
  const auto value = parseRegister(assignment.substr(equals + 1));
  if (!value) return std::string(kErrorRequest);
  engine_.setReg(kGeneralRegisters[*n], *value);
  return "OK";
}

std::string Commands::readMemory(std::string_view request) const {
  const auto range = addressAndLength(request);
  if (!range || range->second > kMaxTransfer) return std::string(kErrorRequest);
  std::vector<uint8_t> bytes(range->second);
  if (uc_mem_read(engine_.uc(), range->first, bytes.data(), bytes.size()) != UC_ERR_OK) {
    return std::string(kErrorMemory);
  }
  return toHex(bytes);
}

std::string Commands::writeMemory(std::string_view request) {
  const size_t colon = request.find(':');
  if (colon == std::string_view::npos) return std::string(kErrorRequest);
  const auto range = addressAndLength(request.substr(0, colon));
  const auto bytes = fromHex(request.substr(colon + 1));
  if (!range || !bytes || bytes->size() != range->second) return std::string(kErrorRequest);
  if (uc_mem_write(engine_.uc(), range->first, bytes->data(), bytes->size()) != UC_ERR_OK) {
    return std::string(kErrorMemory);
  }
  return "OK";
}

std::string Commands::breakpoint(std::string_view request, bool insert) {
  const auto place = addressAndLength(request);
  if (!place) return std::string(kErrorRequest);
  if (insert) {
    breakpoints_.insert(place->first);
  } else {
    breakpoints_.erase(place->first);
  }
  return "OK";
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
