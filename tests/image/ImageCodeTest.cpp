// The code of VelkorPei.efi as llvm-objdump disassembles it: no division,
// no software interrupt, no floating-point or vector instruction, direct
// branches only into the code, real port I/O, and the debug-text observer
// a function of its own that is called by address.
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <regex>
#include <string>
#include <vector>

#include "tests/image/ToolReports.h"
#include "tests/image/ToolText.h"
#include "tests/support/ProgramRun.h"

namespace velkor::image_test {
namespace {

struct Instruction {
  std::uint64_t address = 0;
  std::string mnemonic;
  std::string operands;
};

using InstructionTest = std::function<bool(const Instruction&)>;

std::string hexText(std::uint64_t value) {
  char text[24];
  std::snprintf(text, sizeof(text), "0x%llx", static_cast<unsigned long long>(value));
  return text;
}

class ImageCode : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    test::ProgramResult disassembly =
        test::runProgram({LLVM_OBJDUMP, "-d", "--no-show-raw-insn", VELKOR_IMAGE_DIR "/VelkorPei.efi"});
    ASSERT_EQ(disassembly.exitCode, 0) << disassembly.both();
    static const std::regex kLine(R"(^\s*([0-9a-f]+):\s+(\S+)\s*([^#]*?)\s*(#.*)?$)");
    for (const std::string& line : splitLines(disassembly.both())) {
      std::smatch match;
      if (std::regex_match(line, match, kLine)) {
        instructions_.push_back({std::stoull(match[1], nullptr, 16), match[2], match[3]});
      }
    }

    test::ProgramResult headers =
        test::runProgram({LLVM_READOBJ, "--file-headers", "--sections", VELKOR_IMAGE_DIR "/VelkorPei.efi"});
    ASSERT_EQ(headers.exitCode, 0) << headers.both();
    std::uint64_t imageBase = parseNumber(fieldValue(headers.both(), "ImageBase"));
    for (const ReportedSection& section : parseReadobjSections(headers.both())) {
      if (section.name == ".text") {
        textStart_ = imageBase + section.virtualAddress;
        textEnd_ = textStart_ + section.virtualSize;
      }
    }
    map_ = readText(VELKOR_IMAGE_DIR "/VelkorPei.map");
  }

  // The instructions that pass Test, one "address: text" line each.
  static std::vector<std::string> matching(const InstructionTest& test) {
    std::vector<std::string> found;
    for (const Instruction& instruction : instructions_) {
      if (test(instruction)) {
        found.push_back(hexText(instruction.address) + ": " + instruction.mnemonic + " " + instruction.operands);
      }
    }
    return found;
  }

  static bool isDirectBranch(const Instruction& instruction) {
    const std::string& m = instruction.mnemonic;
    bool branch = m.rfind("call", 0) == 0 || m[0] == 'j' || m.rfind("loop", 0) == 0;
    return branch && instruction.operands.find('*') == std::string::npos;
  }

  static inline std::vector<Instruction> instructions_;
  static inline std::uint64_t textStart_ = 0;
  static inline std::uint64_t textEnd_ = 0;
  static inline std::string map_;
};

TEST_F(ImageCode, UsesNoForbiddenInstruction) {
  ASSERT_GT(instructions_.size(), 100u) << "the disassembly looks empty";
  static const std::regex kDivision("^i?div[bwlq]?$");
  static const std::regex kInterrupt("^(int[0-9]*|into)$");
  static const std::regex kFarTransfer("^(ljmp|lcall|lret|iret)");
  static const std::regex kVectorRegister("%(st|mm|xmm|ymm|zmm)\\b|%(st|mm|xmm|ymm|zmm)[0-9(]");
  struct Rule {
    const char* name;
    InstructionTest isForbidden;
  };
  const Rule rules[] = {
      {"division", [](const Instruction& i) { return std::regex_match(i.mnemonic, kDivision); }},
      {"software interrupt", [](const Instruction& i) { return std::regex_match(i.mnemonic, kInterrupt); }},
      {"far transfer", [](const Instruction& i) { return std::regex_search(i.mnemonic, kFarTransfer); }},
      {"x87", [](const Instruction& i) { return i.mnemonic[0] == 'f'; }},
      {"vector register", [](const Instruction& i) { return std::regex_search(i.operands, kVectorRegister); }},
      {"vector state",
       [](const Instruction& i) { return i.mnemonic == "emms" || i.mnemonic.find("mxcsr") != std::string::npos; }},
  };
  for (const Rule& rule : rules) {
    SCOPED_TRACE(rule.name);
    EXPECT_EQ(matching(rule.isForbidden), std::vector<std::string>{});
  }
}

TEST_F(ImageCode, DirectBranchesStayInsideTheCode) {
  ASSERT_LT(textStart_, textEnd_) << "llvm-readobj lists no .text";
  static const std::regex kTarget(R"(^(0x)?([0-9a-f]+)\b)");
  auto leavesTheCode = [](const Instruction& instruction) {
    if (!isDirectBranch(instruction)) return false;
    std::smatch match;
    if (!std::regex_search(instruction.operands, match, kTarget)) return true;
    std::uint64_t target = std::stoull(match[2], nullptr, 16);
    return target < textStart_ || target >= textEnd_;
  };
  EXPECT_EQ(matching(leavesTheCode), std::vector<std::string>{});
}

// Port I/O is inlined, so a port is an immediate operand where the
// compiler knows it: then only the board's CMOS ports 0x72 and 0x73 and the
// delay port 0xEB are written, and only 0x73 is read.
TEST_F(ImageCode, PortIoExecutesInAndOutOnTheBoardsPorts) {
  const auto isOut = [](const Instruction& i) { return i.mnemonic == "outb"; };
  const auto isIn = [](const Instruction& i) { return i.mnemonic == "inb"; };
  const auto outsElsewhere = [](const Instruction& i) {
    return i.mnemonic == "outb" && i.operands != "%al, %dx" && i.operands != "%al, $114" &&
           i.operands != "%al, $115" && i.operands != "%al, $235";
  };
  const auto insElsewhere = [](const Instruction& i) {
    return i.mnemonic == "inb" && i.operands != "%dx, %al" && i.operands != "$115, %al";
  };
  EXPECT_FALSE(matching(isOut).empty());
  EXPECT_FALSE(matching(isIn).empty());
  EXPECT_EQ(matching(outsElsewhere), std::vector<std::string>{});
  EXPECT_EQ(matching(insElsewhere), std::vector<std::string>{});
}

TEST_F(ImageCode, DebugTextObserverIsAFunctionCalledByAddress) {
  auto observer = mapSymbolAddress(map_, "__Z16ObserveDebugTextPKc");
  ASSERT_TRUE(observer.has_value()) << "the link map lists no ObserveDebugText";
  std::string target = hexText(*observer) + " ";
  auto callsObserver = [&](const Instruction& i) { return i.mnemonic == "calll" && i.operands.rfind(target, 0) == 0; };
  EXPECT_FALSE(matching(callsObserver).empty()) << "nothing calls ObserveDebugText at " << target;
}

}  // namespace
}  // namespace velkor::image_test
