// Disassembling the image's functions with capstone.
#include "emu/coverage/BranchTable.h"

#include <capstone/capstone.h>

#include <algorithm>
#include <cstdio>

#include "emu/image/ImageError.h"

namespace velkor::emu {

namespace {

// Turns the link map's symbols into function ranges and disassembles each range to list its
// instructions or its conditional branches. imageFunctions() sets the ranges, forEachInstruction()
// walks them with one capstone handle, and the two public lists differ only in the callback they
// pass to it. Addresses stay RVAs throughout, because each range is disassembled as if it were
// loaded at its own RVA.
bool isConditionalJump(unsigned id) {
  switch (id) {
    case X86_INS_JAE:
    case X86_INS_JA:
    case X86_INS_JBE:
    case X86_INS_JB:
    case X86_INS_JCXZ:
    case X86_INS_JECXZ:
    case X86_INS_JE:
    case X86_INS_JGE:
    case X86_INS_JG:
    case X86_INS_JLE:
    case X86_INS_JL:
    case X86_INS_JNE:
    case X86_INS_JNO:
    case X86_INS_JNP:
    case X86_INS_JNS:
    case X86_INS_JO:
    case X86_INS_JP:
    case X86_INS_JS:
    case X86_INS_LOOP:
    case X86_INS_LOOPE:
    case X86_INS_LOOPNE:
      return true;
    default:
      return false;
  }
}

struct Disassembler {
  csh handle = 0;
  Disassembler() {
    if (cs_open(CS_ARCH_X86, CS_MODE_32, &handle) != CS_ERR_OK) throw ImageError("capstone: cannot open a 32-bit x86 disassembler");
    // Without detail, capstone fills in no operands, and conditionalBranches() reads them.
    cs_option(handle, CS_OPT_DETAIL, CS_OPT_ON);
  }
  ~Disassembler() { cs_close(&handle); }
};

}  // namespace

std::vector<ImageFunction> imageFunctions(const ModuleImage& image) {
  if (!image.map) throw ImageError("finding the image's functions needs its link map");
  const std::vector<LinkMap::Symbol>& symbols = image.map->symbols();
  std::vector<ImageFunction> functions;
  for (size_t i = 0; i < symbols.size(); ++i) {
    const PeSection* section = image.pe.sectionAt(symbols[i].rva);
    if (section == nullptr || (section->characteristics & kSectionExecute) == 0) continue;
    uint32_t end = section->rva + section->virtualSize;
    // Looks for the next higher RVA, not just the next symbol, so that names sharing an address
    // get the same range: symbols at 0x200, 0x200 and 0x240 give 0x200 to 0x240 twice. The search
    // relies on the symbols being in RVA order.
    for (size_t j = i + 1; j < symbols.size(); ++j) {
      if (symbols[j].rva > symbols[i].rva) {
        end = std::min(end, symbols[j].rva);
        break;
      }
    }
    if (end > symbols[i].rva) functions.push_back({symbols[i].name, symbols[i].rva, end});
  }
  return functions;
}

namespace {

// Calls `each` with every instruction of every function of the image's code.
template <typename Each>
void forEachInstruction(const ModuleImage& image, Each each) {
  Disassembler disassembler;
  for (const ImageFunction& f : imageFunctions(image)) {
    if (f.end > image.pe.memory.size()) throw ImageError("the function " + f.name + " runs past the image");
    cs_insn* insns = nullptr;
    const size_t count =
        cs_disasm(disassembler.handle, image.pe.memory.data() + f.rva, f.end - f.rva, f.rva, 0, &insns);
    for (size_t i = 0; i < count; ++i) each(insns[i]);
    // The instructions die here, so a callback has to copy whatever it keeps.
    cs_free(insns, count);
  }
}

}  // namespace

std::vector<ConditionalBranch> conditionalBranches(const ModuleImage& image) {
  std::vector<ConditionalBranch> branches;
  forEachInstruction(image, [&](const cs_insn& insn) {
    if (!isConditionalJump(insn.id) || insn.detail->x86.op_count != 1 ||
        insn.detail->x86.operands[0].type != X86_OP_IMM) {
      return;
    }
    const auto target = static_cast<uint32_t>(insn.detail->x86.operands[0].imm);
    // Capstone gives a relative jump's operand as the address it leads to. A two-byte jne at 0x2d2
    // with displacement 0x23 falls through to 0x2d4 and has target 0x2f7.
    branches.push_back({static_cast<uint32_t>(insn.address), target, static_cast<uint32_t>(insn.address) + insn.size,
                        std::string(insn.mnemonic) + " " + insn.op_str});
  });
  return branches;
}

std::vector<ImageInstruction> imageInstructions(const ModuleImage& image) {
  std::vector<ImageInstruction> instructions;
  forEachInstruction(image, [&](const cs_insn& insn) {
    instructions.push_back({static_cast<uint32_t>(insn.address), insn.size});
  });
  return instructions;
}

}  // namespace velkor::emu
