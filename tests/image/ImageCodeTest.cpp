// The code of VelkorPei.efi, shipped and built for debugging, as capstone
// disassembles it: no division, no software interrupt, no floating-point
// or vector instruction, direct branches only into the code, real port
// I/O, and the debug-text observer a function of its own that is called by
// address.
#include <capstone/capstone.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "formats/FileIo.h"
#include "formats/Limits.h"
#include "formats/PeImage.h"
#include "tests/image/ImagesUnderTest.h"
#include "tests/image/ToolReports.h"
#include "tests/image/ToolText.h"

namespace velkor::image_test {
namespace {

// Decodes the .text of each image into a list of instructions and searches that list with
// predicates. codeOf keeps one result per directory, and SetUp points code_ at it, ending the test
// there if the image could not be read. The tests pass a predicate to matching and mostly expect
// an empty list, so a failure prints the address and text of each offending instruction. Because
// an empty list would also come from empty code, several tests first check that there is something
// to find.
struct Instruction {
  std::uint64_t address = 0;
  unsigned id = X86_INS_INVALID;
  std::string mnemonic;
  std::string operandText;
  std::vector<cs_x86_op> operands;
  std::vector<std::uint8_t> groups;

  bool inGroup(std::uint8_t group) const { return std::find(groups.begin(), groups.end(), group) != groups.end(); }
  bool isOneOf(std::initializer_list<unsigned> ids) const { return std::find(ids.begin(), ids.end(), id) != ids.end(); }
};

using InstructionTest = std::function<bool(const Instruction&)>;

// The longest result is "0x", 16 digits and the terminator, 19 bytes, so 24 are enough.
std::string hexText(std::uint64_t value) {
  char text[24];
  std::snprintf(text, sizeof(text), "0x%llx", static_cast<unsigned long long>(value));
  return text;
}

// Relies on capstone numbering the registers of each family consecutively. The x87 stack registers
// count as well.
bool isVectorRegister(unsigned reg) {
  return (reg >= X86_REG_MM0 && reg <= X86_REG_MM7) || (reg >= X86_REG_ST0 && reg <= X86_REG_ST7) ||
         (reg >= X86_REG_XMM0 && reg <= X86_REG_XMM31) || (reg >= X86_REG_YMM0 && reg <= X86_REG_YMM31) ||
         (reg >= X86_REG_ZMM0 && reg <= X86_REG_ZMM31);
}

bool isImmediate(const cs_x86_op& operand, std::int64_t value) {
  return operand.type == X86_OP_IMM && operand.imm == value;
}

bool isRegister(const cs_x86_op& operand, unsigned reg) { return operand.type == X86_OP_REG && operand.reg == reg; }

// The disassembly of one image's .text, and its link map.
struct Code {
  std::vector<Instruction> instructions{};
  // Both bounds are addresses with the image base added, and textEnd is one past the last byte.
  std::uint64_t textStart = 0;
  std::uint64_t textEnd = 0;
  std::string map{};
  std::string problem;  // why the image could not be read, if it could not
};

// Unoptimised code aligns each function to 16 bytes, and the linker fills
// the gap before it with int3: a run of them after a return or a jump that
// ends at a 16-byte boundary is that filling, which never runs.
void dropFunctionPadding(std::vector<Instruction>& instructions) {
  std::vector<Instruction> kept;
  for (size_t i = 0; i < instructions.size();) {
    // Finds the first instruction at or after i that is not int3; end == i means there is no run
    // here. For example, after a ret at 0x100A, int3 from 0x100B to 0x100F and code at 0x1010,
    // five instructions are dropped.
    size_t end = i;
    while (end < instructions.size() && instructions[end].id == X86_INS_INT3) ++end;
    const bool afterTransfer = i > 0 && instructions[i - 1].isOneOf({X86_INS_RET, X86_INS_JMP});
    // A run that reaches the end of the list has no instruction after it to show the boundary, so
    // it is kept.
    const bool toBoundary = end < instructions.size() && instructions[end].address % 16 == 0;
    if (end > i && afterTransfer && toBoundary) {
      i = end;
      continue;
    }
    // A run that fails a condition is kept whole: at its next int3 the instruction before is an
    // int3, not a return or jump, so afterTransfer is false from then on.
    kept.push_back(instructions[i]);
    ++i;
  }
  instructions = std::move(kept);
}

// Carries only the reason. SetUp compares problem with the empty string, so the reason is what the
// failed test prints.
Code unreadable(std::string problem) {
  Code code;
  code.problem = std::move(problem);
  return code;
}

Code disassemble(const std::string& directory) {
  Code code;
  const formats::Bytes file = formats::readFileBounded(directory + "/VelkorPei.efi", formats::kMaxPeImageBytes);
  const formats::PeHeaders image = formats::parsePeImage(file);
  const auto text = std::find_if(image.sections.begin(), image.sections.end(),
                                 [](const formats::PeSection& s) { return s.name == ".text"; });
  if (text == image.sections.end()) return unreadable("the image has no .text");
  // Decoding at the address the image is linked for makes branch targets absolute, so they compare
  // directly with these bounds and with the addresses in the map.
  code.textStart = image.imageBase + text->rva;
  code.textEnd = code.textStart + text->virtualSize;
  // The raw size is usually rounded up for the file, and that filling is not code: with a virtual
  // size of 0x1234 and a raw size of 0x1400, 0x1234 bytes are decoded. A virtual tail that the
  // file does not hold is left out as well.
  const std::uint32_t codeBytes = std::min(text->virtualSize, text->rawSize);
  // Added in 64 bits, as 0xFFFFFF00 + 0x200 would wrap to 0x100 in 32 and pass. The check must
  // come before capstone is given a pointer into the file.
  if (std::uint64_t{text->rawOffset} + codeBytes > file.size()) return unreadable(".text runs past the file");

  csh handle = 0;
  if (cs_open(CS_ARCH_X86, CS_MODE_32, &handle) != CS_ERR_OK) return unreadable("capstone: no 32-bit x86 disassembler");
  // Without this option capstone leaves detail null, and the loop below reads operands and groups
  // through it.
  cs_option(handle, CS_OPT_DETAIL, CS_OPT_ON);
  cs_insn* insns = nullptr;
  // A count of 0 sets no limit, so decoding runs until the bytes end or one cannot be decoded.
  const size_t count = cs_disasm(handle, file.data() + text->rawOffset, codeBytes, code.textStart, 0, &insns);
  std::uint64_t decoded = 0;
  for (size_t i = 0; i < count; ++i) {
    const cs_insn& insn = insns[i];
    const cs_x86& x86 = insn.detail->x86;
    // Copied into containers of our own, as cs_free below releases capstone's records.
    code.instructions.push_back({insn.address, insn.id, insn.mnemonic, insn.op_str,
                                 std::vector<cs_x86_op>(x86.operands, x86.operands + x86.op_count),
                                 std::vector<std::uint8_t>(insn.detail->groups,
                                                           insn.detail->groups + insn.detail->groups_count)});
    decoded += insn.size;
  }
  cs_free(insns, count);
  cs_close(&handle);
  // Capstone stops silently, so the sizes are added up to prove that the whole section was read.
  // If 0x200 bytes were decoded, the address reported is textStart + 0x200.
  if (decoded != codeBytes) {
    code.problem = "capstone stopped at " + hexText(code.textStart + decoded) + ", which holds no instruction it knows";
  }
  dropFunctionPadding(code.instructions);
  code.map = readText(directory + "/VelkorPei.map");
  return code;
}

// Each image's code, disassembled once per program.
const Code& codeOf(const std::string& directory) {
  // Inserting into a std::map does not move its other elements, so the pointer a fixture holds
  // stays valid when the next image is added.
  static std::map<std::string, Code> codes;
  auto found = codes.find(directory);
  if (found == codes.end()) found = codes.emplace(directory, disassemble(directory)).first;
  return found->second;
}

class ImageCode : public ::testing::TestWithParam<ImageUnderTest> {
 protected:
  void SetUp() override {
    code_ = &codeOf(GetParam().directory);
    // A fatal failure in SetUp keeps the test body from running, so the tests need not check
    // problem themselves.
    ASSERT_EQ(code_->problem, "");
  }

  // The instructions that pass Test, one "address: text" line each.
  std::vector<std::string> matching(const InstructionTest& test) const {
    std::vector<std::string> found;
    for (const Instruction& instruction : code_->instructions) {
      if (test(instruction)) {
        found.push_back(hexText(instruction.address) + ": " + instruction.mnemonic + " " + instruction.operandText);
      }
    }
    return found;
  }

  // A jump, call or loop to a target written in the instruction.
  static bool isDirectBranch(const Instruction& instruction) {
    const bool branch = instruction.inGroup(CS_GRP_JUMP) || instruction.inGroup(CS_GRP_CALL);
    // The single immediate operand leaves out branches through a register or memory, whose target
    // is not known from the code alone.
    return branch && instruction.operands.size() == 1 && instruction.operands[0].type == X86_OP_IMM;
  }

  const Code* code_ = nullptr;
};

TEST_P(ImageCode, UsesNoForbiddenInstruction) {
  ASSERT_GT(code_->instructions.size(), 100u) << "the disassembly looks empty";
  struct Rule {
    const char* name;
    InstructionTest isForbidden;
  };
  const Rule rules[] = {
      {"division", [](const Instruction& i) { return i.isOneOf({X86_INS_DIV, X86_INS_IDIV}); }},
      {"software interrupt", [](const Instruction& i) { return i.inGroup(CS_GRP_INT); }},
      {"far transfer",
       [](const Instruction& i) {
         return i.inGroup(CS_GRP_IRET) || i.isOneOf({X86_INS_LJMP, X86_INS_LCALL, X86_INS_RETF, X86_INS_IRET,
                                                      X86_INS_IRETD});
       }},
      {"x87", [](const Instruction& i) { return i.inGroup(X86_GRP_FPU) || i.mnemonic[0] == 'f'; }},
      {"vector register",
       [](const Instruction& i) {
         // Sees only the operands written in the instruction. One such as emms, which names no
         // register, is left to the next rule.
         return std::any_of(i.operands.begin(), i.operands.end(), [](const cs_x86_op& operand) {
           return operand.type == X86_OP_REG && isVectorRegister(operand.reg);
         });
       }},
      {"vector state",
       [](const Instruction& i) {
         return i.isOneOf({X86_INS_EMMS, X86_INS_LDMXCSR, X86_INS_STMXCSR, X86_INS_VLDMXCSR, X86_INS_VSTMXCSR});
       }},
  };
  for (const Rule& rule : rules) {
    SCOPED_TRACE(rule.name);
    // EXPECT lets the remaining rules run, so one pass reports the violations of each.
    EXPECT_EQ(matching(rule.isForbidden), std::vector<std::string>{});
  }
}

TEST_P(ImageCode, DirectBranchesStayInsideTheCode) {
  ASSERT_LT(code_->textStart, code_->textEnd) << "the image's .text is empty";
  auto leavesTheCode = [this](const Instruction& instruction) {
    if (!isDirectBranch(instruction)) return false;
    const std::int64_t target = instruction.operands[0].imm;
    // The bounds are cast to signed to match the operand, so a negative target counts as below the
    // code and not as a huge address. With textStart 0x401000 and 0x1234 bytes, 0x402233 is inside
    // and 0x402234 is not.
    return target < static_cast<std::int64_t>(code_->textStart) || target >= static_cast<std::int64_t>(code_->textEnd);
  };
  EXPECT_FALSE(matching(isDirectBranch).empty()) << "the code holds no direct branch";
  EXPECT_EQ(matching(leavesTheCode), std::vector<std::string>{});
}

// Port I/O is inlined, so a port is an immediate operand where the
// compiler knows it: then only the board's CMOS ports 0x72 and 0x73 and the
// delay port 0xEB are written, and only 0x73 is read, a byte at a time.
TEST_P(ImageCode, PortIoExecutesInAndOutOnTheBoardsPorts) {
  const auto isOut = [](const Instruction& i) { return i.id == X86_INS_OUT; };
  const auto isIn = [](const Instruction& i) { return i.id == X86_INS_IN; };
  const auto outsElsewhere = [](const Instruction& i) {
    if (i.id != X86_INS_OUT) return false;
    // The other operand must be AL, so a write of AX or EAX is reported whatever its port.
    if (i.operands.size() != 2 || !isRegister(i.operands[1], X86_REG_AL)) return true;
    const cs_x86_op& port = i.operands[0];
    // A port in DX is let through, since its value is not in the instruction. So out 0x72, al
    // passes and out 0x70, al is reported.
    return !isRegister(port, X86_REG_DX) && !isImmediate(port, 0x72) && !isImmediate(port, 0x73) &&
           !isImmediate(port, 0xEB);
  };
  const auto insElsewhere = [](const Instruction& i) {
    if (i.id != X86_INS_IN) return false;
    // The operands of in are the other way round: the destination comes first and the port second.
    if (i.operands.size() != 2 || !isRegister(i.operands[0], X86_REG_AL)) return true;
    const cs_x86_op& port = i.operands[1];
    return !isRegister(port, X86_REG_DX) && !isImmediate(port, 0x73);
  };
  EXPECT_FALSE(matching(isOut).empty());
  EXPECT_FALSE(matching(isIn).empty());
  EXPECT_EQ(matching(outsElsewhere), std::vector<std::string>{});
  EXPECT_EQ(matching(insElsewhere), std::vector<std::string>{});
}

TEST_P(ImageCode, DebugTextObserverIsAFunctionCalledByAddress) {
  // The mangled name of ObserveDebugText(const char*), with the extra leading underscore that
  // 32-bit Windows symbols carry. A change of its parameters changes this name.
  auto observer = mapSymbolAddress(code_->map, "__Z16ObserveDebugTextPKc");
  ASSERT_TRUE(observer.has_value()) << "the link map lists no ObserveDebugText";
  const std::uint64_t target = *observer;
  auto callsObserver = [&](const Instruction& i) {
    // Matches a call whose written target is the address from the map. Had the compiler inlined
    // the function everywhere, no such call would be left and the test would fail.
    return i.id == X86_INS_CALL && i.operands.size() == 1 && isImmediate(i.operands[0], static_cast<std::int64_t>(target));
  };
  EXPECT_FALSE(matching(callsObserver).empty()) << "nothing calls ObserveDebugText at " << hexText(target);
}

INSTANTIATE_TEST_SUITE_P(Images, ImageCode, ::testing::ValuesIn(kImagesUnderTest),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace velkor::image_test
