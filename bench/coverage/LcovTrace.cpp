// The lcov tracefile: the source line of every instruction, from the
// image's line table, is hit when the instruction ran; a function when any
// of its instructions ran; a branch's two ways as they went.
#include "bench/coverage/LcovTrace.h"

#include <vector>

#include "emu/coverage/BranchTable.h"

namespace velkor::coverage {

namespace {

using emu::ImageFunction;
using emu::ImageInstruction;

// Instructions, functions and branches arrive in image order, while a tracefile groups them by
// source file, so lcovTrace gathers them here and writes the text after the last one is in.
struct FileRecord {
  std::vector<std::pair<unsigned, std::string>> functions;  // entry line and name
  std::map<std::string, bool> functionRan;
  std::map<unsigned, bool> lines;
  std::vector<std::string> branches;  // BRDA lines
  unsigned branchCount = 0, branchHit = 0;
};

}  // namespace

// Three passes over the image fill one FileRecord per source file, and a last loop turns the
// records into text. `totals` is added to and not cleared, so the caller must pass it zeroed.
std::string lcovTrace(const emu::ModuleImage& image, const LineTable& table, const Hits& hits, LcovTotals& totals) {
  const std::vector<ImageFunction> functions = emu::imageFunctions(image);
  const std::vector<ImageInstruction> code = emu::imageInstructions(image);
  // Being ordered by RVA, the map lets a function find its instructions with one lower_bound and a
  // walk up to its end.
  std::map<uint32_t, size_t> index;  // RVA to place in `code`
  std::vector<bool> ran(code.size(), false);
  for (size_t i = 0; i < code.size(); ++i) {
    index.emplace(code[i].rva, i);
    ran[i] = hits.ran.contains(code[i].rva);
  }

  std::map<std::string, FileRecord> files;
  for (size_t i = 0; i < code.size(); ++i) {
    const std::optional<SourceLine> place = table.at(code[i].rva);
    // An instruction the line table gives no line for is left out of the line counts altogether,
    // whether it ran or not.
    if (!place) continue;
    bool& line = files[place->file].lines[place->line];
    // One line often has several instructions, and one that ran is enough: false, true, false
    // gives true. The lookup above creates the entry as false, so a line that never ran still
    // counts in LF and gets a DA of 0.
    line = line || ran[i];
  }
  for (const ImageFunction& f : functions) {
    const std::optional<SourceLine> place = table.at(f.rva);
    if (!place) continue;
    FileRecord& file = files[place->file];
    file.functions.emplace_back(place->line, f.name);
    bool any = false;
    // f.end is exclusive, as the first instruction of the next function may sit there.
    for (auto it = index.lower_bound(f.rva); it != index.end() && it->first < f.end; ++it) any = any || ran[it->second];
    file.functionRan[f.name] = any;
  }
  // Runs on across all files and is not reset, so two branches on the same source line keep
  // different block numbers.
  unsigned block = 0;
  for (const emu::ConditionalBranch& b : emu::conditionalBranches(image)) {
    const std::optional<SourceLine> place = table.at(b.rva);
    if (!place) continue;
    FileRecord& file = files[place->file];
    const auto hit = hits.ways.find(b.rva);
    const uint8_t ways = hit != hits.ways.end() ? hit->second : 0;
    // A dash tells lcov that the branch was never reached, a 0 that it was reached but did not go
    // this way. With ways equal to kWentAway the two lines end in 1 and 0, with ways 0 both end in
    // a dash.
    const auto taken = [&](uint8_t way) -> std::string {
      if (ways == 0) return "-";
      return (ways & way) ? "1" : "0";
    };
    const std::string prefix = "BRDA:" + std::to_string(place->line) + "," + std::to_string(block++) + ",";
    file.branches.push_back(prefix + "0," + taken(emu::kWentAway));
    file.branches.push_back(prefix + "1," + taken(emu::kWentOn));
    // Each conditional branch counts as two, one per way, so one that was only taken adds 2 to BRF
    // and 1 to BRH.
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
