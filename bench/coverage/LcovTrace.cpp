// Which instructions surely ran, from the branch ways: a taken branch ran
// its target and a not-taken one its next instruction, and from there the
// code runs on to the end of its basic block (the next jump, call, return
// or halt). The branch itself ran, and so did the block that ends in it,
// back to the nearest place that code can enter: a function's entry, a
// jump's target or the instruction after a block's end. A function that
// jumps through a register or memory may be entered anywhere, so in it no
// block is counted backwards. Code reached only through a call with no
// branch in it is seen only as far as its entry block, which a call that
// ran surely ran: the record is of branches.
#include "bench/coverage/LcovTrace.h"

#include <algorithm>
#include <set>
#include <vector>

#include "emu/coverage/BranchTable.h"

namespace velkor::coverage {

namespace {

using emu::ImageFunction;
using emu::ImageInstruction;

struct FileRecord {
  std::vector<std::pair<unsigned, std::string>> functions;  // entry line and name
  std::map<std::string, bool> functionRan;
  std::map<unsigned, bool> lines;
  std::vector<std::string> branches;  // BRDA lines
  unsigned branchCount = 0, branchHit = 0;
};

}  // namespace

std::string lcovTrace(const emu::ModuleImage& image, const LineTable& table, const std::map<uint32_t, uint8_t>& hits,
                      LcovTotals& totals) {
  const std::vector<ImageFunction> functions = emu::imageFunctions(image);
  const std::vector<ImageInstruction> code = emu::imageInstructions(image);
  std::map<uint32_t, size_t> index;  // RVA to place in `code`
  for (size_t i = 0; i < code.size(); ++i) index.emplace(code[i].rva, i);
  const auto functionOf = [&](uint32_t rva) -> const ImageFunction* {
    for (const ImageFunction& f : functions) {
      if (rva >= f.rva && rva < f.end) return &f;
    }
    return nullptr;
  };

  std::set<uint32_t> entries;  // where a block may begin
  std::set<const ImageFunction*> indirect;
  for (const ImageFunction& f : functions) entries.insert(f.rva);
  for (const ImageInstruction& insn : code) {
    if (insn.target) entries.insert(*insn.target);
    if (insn.endsBlock) entries.insert(insn.rva + insn.size);
    if (insn.indirectJump) indirect.insert(functionOf(insn.rva));
  }

  std::vector<bool> ran(code.size(), false);
  const auto runFrom = [&](uint32_t rva) {
    const ImageFunction* f = functionOf(rva);
    for (auto it = index.find(rva); f != nullptr && it != index.end() && code[it->second].rva < f->end; ++it) {
      ran[it->second] = true;
      if (code[it->second].endsBlock) break;
    }
  };
  for (const auto& [rva, ways] : hits) {
    const auto at = index.find(rva);
    if (at == index.end() || ways == 0) continue;
    const size_t i = at->second;
    ran[i] = true;
    if (!indirect.contains(functionOf(rva))) {
      for (size_t back = i; back > 0 && !entries.contains(code[back].rva) && !code[back - 1].endsBlock; --back) {
        ran[back - 1] = true;
      }
    }
    if (const auto& target = code[i].target; target && (ways & emu::kWentAway)) runFrom(*target);
    if (ways & emu::kWentOn) runFrom(rva + code[i].size);
  }
  // A call that ran ran its callee's entry block, which may hold calls.
  for (bool grew = true; grew;) {
    grew = false;
    for (size_t i = 0; i < code.size(); ++i) {
      if (!ran[i] || !code[i].isCall || !code[i].target) continue;
      const auto callee = index.find(*code[i].target);
      if (callee == index.end() || ran[callee->second]) continue;
      runFrom(*code[i].target);
      grew = true;
    }
  }

  std::map<std::string, FileRecord> files;
  for (size_t i = 0; i < code.size(); ++i) {
    const std::optional<SourceLine> place = table.at(code[i].rva);
    if (!place) continue;
    bool& line = files[place->file].lines[place->line];
    line = line || ran[i];
  }
  for (const ImageFunction& f : functions) {
    const std::optional<SourceLine> place = table.at(f.rva);
    if (!place) continue;
    FileRecord& file = files[place->file];
    file.functions.emplace_back(place->line, f.name);
    bool any = false;
    for (auto it = index.lower_bound(f.rva); it != index.end() && it->first < f.end; ++it) any = any || ran[it->second];
    file.functionRan[f.name] = any;
  }
  unsigned block = 0;
  for (const emu::ConditionalBranch& b : emu::conditionalBranches(image)) {
    const std::optional<SourceLine> place = table.at(b.rva);
    if (!place) continue;
    FileRecord& file = files[place->file];
    const auto hit = hits.find(b.rva);
    const uint8_t ways = hit != hits.end() ? hit->second : 0;
    const auto taken = [&](uint8_t way) -> std::string {
      if (ways == 0) return "-";
      return (ways & way) ? "1" : "0";
    };
    const std::string prefix = "BRDA:" + std::to_string(place->line) + "," + std::to_string(block++) + ",";
    file.branches.push_back(prefix + "0," + taken(emu::kWentAway));
    file.branches.push_back(prefix + "1," + taken(emu::kWentOn));
    file.branchCount += 2;
    file.branchHit += ((ways & emu::kWentAway) ? 1 : 0) + ((ways & emu::kWentOn) ? 1 : 0);
  }

  std::string out;
  for (const auto& [path, file] : files) {
    out += "TN:\nSF:" + path + "\n";
    unsigned functionsHit = 0;
    for (const auto& [line, name] : file.functions) out += "FN:" + std::to_string(line) + "," + name + "\n";
    for (const auto& [line, name] : file.functions) {
      const bool hit = file.functionRan.at(name);
      functionsHit += hit ? 1 : 0;
      out += "FNDA:" + std::string(hit ? "1" : "0") + "," + name + "\n";
    }
    out += "FNF:" + std::to_string(file.functions.size()) + "\nFNH:" + std::to_string(functionsHit) + "\n";
    for (const std::string& brda : file.branches) out += brda + "\n";
    out += "BRF:" + std::to_string(file.branchCount) + "\nBRH:" + std::to_string(file.branchHit) + "\n";
    unsigned linesHit = 0;
    for (const auto& [line, hit] : file.lines) {
      linesHit += hit ? 1 : 0;
      out += "DA:" + std::to_string(line) + "," + (hit ? "1" : "0") + "\n";
    }
    out += "LF:" + std::to_string(file.lines.size()) + "\nLH:" + std::to_string(linesHit) + "\nend_of_record\n";
    totals.lines += static_cast<unsigned>(file.lines.size());
    totals.linesHit += linesHit;
    totals.branches += file.branchCount;
    totals.branchesHit += file.branchHit;
  }
  return out;
}

}  // namespace velkor::coverage
