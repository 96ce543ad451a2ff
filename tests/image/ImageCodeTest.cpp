// The code of VelkorPei.efi as llvm-objdump disassembles it: no division,
// no software interrupt, no floating-point or vector instruction, direct
// branches only into the code, real port I/O, and the debug-text observer
// a function of its own that is called by address.
#include <gtest/gtest.h>

#include <functional>
#include <regex>
#include <string>
#include <vector>

#include "tests/image/ToolReports.h"
#include "tests/image/ToolRun.h"

namespace velkor::image_test {
namespace {

struct Instruction {
  std::uint64_t address = 0;
  std::string mnemonic;
  std::string operands;
};

class ImageCode : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    ToolResult disassembly = runTool({LLVM_OBJDUMP, "-d", "--no-show-raw-insn", VELKOR_IMAGE_DIR "/VelkorPei.efi"});
    ASSERT_EQ(disassembly.exitCode, 0) << disassembly.output;
    static const std::regex kLine(R"(^\s*([0-9a-f]+):\s+(\S+)\s*([^#]*?)\s*(#.*)?$)");
    for (const std::string& line : splitLines(disassembly.output)) {
      std::smatch match;
      if (std::regex_match(line, match, kLine)) {
        instructions_.push_back({std::stoull(match[1], nullptr, 16), match[2], match[3]});
      }
    }

    ToolResult sections = runTool({LLVM_READOBJ, "--sections", VELKOR_IMAGE_DIR "/VelkorPei.efi"});
    ASSERT_EQ(sections.exitCode, 0) << sections.output;
    for (const ReportedSection& section : parseReadobjSections(sections.output)) {
      if (section.name == ".text") {
        textStart_ = section.virtualAddress;
        textEnd_ = section.virtualAddress + section.virtualSize;
      }
    }
    map_ = readText(VELKOR_IMAGE_DIR "/VelkorPei.map");
  }

  static std::vector<std::string> offenders(const std::function<bool(const Instruction&)>& isForbidden) {
    std::vector<std::string> found;
    for (const Instruction& instruction : instructions_) {
      if (isForbidden(instruction)) {
        found.push_back(std::to_string(instruction.address) + ": " + instruction.mnemonic + " " + instruction.operands);
      }
    }
    return found;
  }

  static bool isDirectBranch(const Instruction& instruction) {
    bool branch = instruction.mnemonic.rfind("call", 0) == 0 || instruction.mnemonic[0] == 'j' ||
                  instruction.mnemonic.rfind("loop", 0) == 0;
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
  static const std::regex kVectorRegister("%(st|mm|xmm|ymm|zmm)[0-9(]?");
  struct Rule {
    const char* name;
    std::function<bool(const Instruction&)> isForbidden;
  };
  const Rule rules[] = {
      {"division", [](const Instruction& i) { return std::regex_match(i.mnemonic, kDivision); }},
      {"software interrupt", [](const Instruction& i) { return std::regex_match(i.mnemonic, kInterrupt); }},
      {"x87", [](const Instruction& i) { return i.mnemonic[0] == 'f'; }},
      {"vector register", [](const Instruction& i) { return std::regex_search(i.operands, kVectorRegister); }},
      {"vector state", [](const Instruction& i) {
         return i.mnemonic == "emms" || i.mnemonic.find("mxcsr") != std::string::npos;
       }},
      {"far transfer", [](const Instruction& i) { return i.mnemonic[0] == 'l' && isDirectBranch({0, i.mnemonic.substr(1), ""}); }},
  };
  for (const Rule& rule : rules) {
    SCOPED_TRACE(rule.name);
    EXPECT_EQ(offenders(rule.isForbidden), std::vector<std::string>{});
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
  EXPECT_EQ(offenders(leavesTheCode), std::vector<std::string>{});
}

TEST_F(ImageCode, PortIoExecutesInAndOut) {
  auto isPortAccess = [](const std::string& mnemonic, const std::string& operands) {
    return [=](const Instruction& i) { return i.mnemonic == mnemonic && i.operands == operands; };
  };
  EXPECT_FALSE(offenders(isPortAccess("outb", "%al, %dx")).empty());
  EXPECT_FALSE(offenders(isPortAccess("inb", "%dx, %al")).empty());
}

TEST_F(ImageCode, DebugTextObserverIsAFunctionCalledByAddress) {
  auto observer = mapSymbolAddress(map_, "__Z16ObserveDebugTextPKc");
  ASSERT_TRUE(observer.has_value()) << "the link map lists no ObserveDebugText";
  std::string target = std::to_string(0);
  auto callsObserver = [&](const Instruction& i) {
    return i.mnemonic == "calll" && i.operands.rfind(std::string("0x") + [&] {
      char text[24];
      std::snprintf(text, sizeof(text), "%llx", static_cast<unsigned long long>(*observer));
      return std::string(text);
    }() + " ", 0) == 0;
  };
  EXPECT_FALSE(offenders(callsObserver).empty()) << "nothing calls ObserveDebugText";
}

}  // namespace
}  // namespace velkor::image_test
