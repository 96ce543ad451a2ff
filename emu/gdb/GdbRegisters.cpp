// The registers of the target description.
#include "emu/gdb/GdbRegisters.h"

#include <iterator>
#include <vector>

#include "emu/gdb/GdbPacket.h"
#include "emu/gdb/GdbWrite.h"

namespace velkor::emu::gdb {

namespace {

// Model-specific registers share one engine id, UC_X86_REG_MSR, so the id alone can't say which is
// meant; registerBytes passes this number along with it.
constexpr uint32_t kEferMsr = 0xC0000080;
constexpr int kEfer = UC_X86_REG_MSR;

using enum RegisterWrite;
// A row's index is gdb's number for the register, so rows must keep the order of the reg elements
// in kTargetXml, with bytes equal to bitsize / 8: eip is row 8, cr0 row 32, and efer, the last,
// row 35 with 64 / 8 = 8 bytes. The rows with UC_X86_REG_INVALID have no engine register behind
// them but hold their places; without those five, cr0 would slide to 27.
constexpr RegisterInfo kRegisters[] = {
    {"eax", UC_X86_REG_EAX, 4, Value},      {"ecx", UC_X86_REG_ECX, 4, Value},
    {"edx", UC_X86_REG_EDX, 4, Value},      {"ebx", UC_X86_REG_EBX, 4, Value},
    {"esp", UC_X86_REG_ESP, 4, Value},      {"ebp", UC_X86_REG_EBP, 4, Value},
    {"esi", UC_X86_REG_ESI, 4, Value},      {"edi", UC_X86_REG_EDI, 4, Value},
    {"eip", UC_X86_REG_EIP, 4, Value},      {"eflags", UC_X86_REG_EFLAGS, 4, Value},
    {"cs", UC_X86_REG_CS, 4, Same},         {"ss", UC_X86_REG_SS, 4, Same},
    {"ds", UC_X86_REG_DS, 4, Same},         {"es", UC_X86_REG_ES, 4, Same},
    {"fs", UC_X86_REG_FS, 4, Same},         {"gs", UC_X86_REG_GS, 4, Same},
    {"st0", UC_X86_REG_FP0, 10, Ignored},   {"st1", UC_X86_REG_FP1, 10, Ignored},
    {"st2", UC_X86_REG_FP2, 10, Ignored},   {"st3", UC_X86_REG_FP3, 10, Ignored},
    {"st4", UC_X86_REG_FP4, 10, Ignored},   {"st5", UC_X86_REG_FP5, 10, Ignored},
    {"st6", UC_X86_REG_FP6, 10, Ignored},   {"st7", UC_X86_REG_FP7, 10, Ignored},
    {"fctrl", UC_X86_REG_FPCW, 4, Ignored}, {"fstat", UC_X86_REG_FPSW, 4, Ignored},
    {"ftag", UC_X86_REG_FPTAG, 4, Ignored}, {"fiseg", UC_X86_REG_INVALID, 4, Ignored},
    {"fioff", UC_X86_REG_INVALID, 4, Ignored}, {"foseg", UC_X86_REG_INVALID, 4, Ignored},
    {"fooff", UC_X86_REG_INVALID, 4, Ignored}, {"fop", UC_X86_REG_INVALID, 4, Ignored},
    {"cr0", UC_X86_REG_CR0, 4, Same},       {"cr3", UC_X86_REG_CR3, 4, Same},
    {"cr4", UC_X86_REG_CR4, 4, Same},       {"efer", kEfer, 8, Same},
};

// The text starts right after the opening parenthesis because an XML declaration must be the very
// first thing in the document. Only eax states a regnum; each later register takes the next
// number, so inserting or moving one renumbers all that follow.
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
  <feature name="org.velkor.i386.control">
    <reg name="cr0" bitsize="32" type="int32"/>
    <reg name="cr3" bitsize="32" type="int32"/>
    <reg name="cr4" bitsize="32" type="int32"/>
    <reg name="efer" bitsize="64" type="int64"/>
  </feature>
</target>
)";

// The register's bytes in target order.
std::vector<uint8_t> registerBytes(const Engine& engine, const RegisterInfo& info) {
  std::vector<uint8_t> bytes(info.bytes, 0);
  // A register the engine lacks reads as zeros of full width, which keeps later values at their
  // offsets in the block.
  if (info.id == UC_X86_REG_INVALID) return bytes;
  if (info.id == kEfer) {
    uc_x86_msr msr{kEferMsr, 0};
    // The struct goes both ways: the call reads the register number from it and puts the value
    // into it.
    uc_reg_read(engine.uc(), UC_X86_REG_MSR, &msr);
    // Lowest byte first: 0xD01 becomes 01 0D, then six zero bytes.
    for (unsigned i = 0; i < info.bytes; ++i) bytes[i] = static_cast<uint8_t>(msr.value >> 8 * i);
    return bytes;
  }
  // Wide enough for an x87 register; the library writes only the
  // register's own bytes.
  uint8_t value[16] = {};
  uc_reg_read(engine.uc(), info.id, value);
  for (unsigned i = 0; i < info.bytes && i < sizeof value; ++i) bytes[i] = value[i];
  return bytes;
}

}  // namespace

// Row 35 is the last, so 36 and up give null.
const RegisterInfo* registerInfo(size_t number) { return number < std::size(kRegisters) ? &kRegisters[number] : nullptr; }

size_t registerCount() { return std::size(kRegisters); }

// Does no range check: number must be below registerCount().
std::string numberedRegisterHex(const Engine& engine, size_t number) { return toHex(registerBytes(engine, kRegisters[number])); }

std::string allRegistersHex(const Engine& engine) {
  std::string text;
  // Values follow each other without separators, so gdb finds each by the widths alone: 196 bytes,
  // or 392 hex digits.
  for (const RegisterInfo& info : kRegisters) text += toHex(registerBytes(engine, info));
  return text;
}

std::string_view targetXml() { return kTargetXml; }

const char* registerName(int reg) {
  // Without this test the search would match the first placeholder row and answer "fiseg".
  if (reg == UC_X86_REG_INVALID) return nullptr;
  for (const RegisterInfo& info : kRegisters) {
    if (info.id == reg) return info.name;
  }
  // Engine registers outside the table, such as the 16-bit ax, have no name here, so callers must
  // expect null.
  return nullptr;
}

}  // namespace velkor::emu::gdb
