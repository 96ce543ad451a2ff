// velkor-coverage: the branch coverage of the firmware image from the hit
// files the emulated suites write (--branch-hits), against every
// conditional branch of the image's disassembly: a line per function of the
// link map with its branches and how many went both ways, each branch that
// did not with its address and place, and the totals. Module code is the
// functions whose home (from --homes) is module/ or platform/; with --check
// the program exits 1 when any of its branches did not go both ways, or
// when it finds no branch of module code to check. With --lcov it also
// writes the coverage as an lcov tracefile, mapped to source lines through
// the image's line table (--lines).
#include <CLI/CLI.hpp>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "bench/coverage/HitFile.h"
#include "bench/coverage/LcovTrace.h"
#include "bench/coverage/LineTable.h"
#include "emu/coverage/BranchTable.h"
#include "formats/FileIo.h"
#include "formats/FormatError.h"
#include "emu/image/ModuleImage.h"
#include "emu/image/ImageError.h"
#include "emu/image/LinkMap.h"
#include "tools/common/CommandLine.h"
#include "tools/common/ExitCodes.h"

namespace {

using velkor::emu::ConditionalBranch;
using velkor::emu::ImageFunction;

struct ReportError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// "module/VelkorPolicy.cpp __ZL11RecordLevelP9VelkorHobh" lines: the
// source file that defines each symbol, by its plain name.
std::map<std::string, std::string> readHomes(const std::string& path) {
  std::ifstream file(path);
  if (!file) throw ReportError(path + ": cannot open the list of function homes");
  std::map<std::string, std::string> homes;
  std::string line;
  for (unsigned number = 1; std::getline(file, line); ++number) {
    std::istringstream fields(line);
    std::string source, symbol;
    if (!(fields >> source >> symbol)) throw ReportError(path + ":" + std::to_string(number) + ": expected a source and a symbol");
    homes.emplace(velkor::emu::plainSymbolName(symbol), source);
  }
  return homes;
}

// The tracefile replaces no file the report reads.
void requireLcovNotAnInput(const std::string& lcov, const std::vector<std::string>& inputs,
                           const std::vector<std::filesystem::path>& hitFiles) {
  std::vector<std::filesystem::path> all(inputs.begin(), inputs.end());
  all.insert(all.end(), hitFiles.begin(), hitFiles.end());
  try {
    velkor::formats::requireDistinctOutput(lcov, all);
  } catch (const velkor::formats::FormatError& e) {
    throw ReportError(e.what());
  }
}

bool isModuleCode(const std::string& home) { return home.starts_with("module/") || home.starts_with("platform/"); }

const char* wayText(uint8_t ways) {
  if (ways == velkor::emu::kWentAway) return "only taken";
  if (ways == velkor::emu::kWentOn) return "never taken";
  return "never reached";
}

// The tracefile, written whole or not at all, and its
// totals on a line of the report.
void writeLcov(const velkor::emu::ModuleImage& image, const std::string& linesPath,
               const velkor::coverage::Hits& hits, const std::string& path) {
  velkor::coverage::LineTable table;
  try {
    table = velkor::coverage::LineTable::read(linesPath);
  } catch (const std::runtime_error& e) {
    throw ReportError(e.what());
  }
  velkor::coverage::LcovTotals totals;
  const std::string text = velkor::coverage::lcovTrace(image, table, hits, totals);
  if (totals.lines == 0) throw ReportError(linesPath + ": no line of the image's code is in the line table");
  try {
    velkor::formats::writeFileAtomic(path, std::span(reinterpret_cast<const uint8_t*>(text.data()), text.size()));
  } catch (const velkor::formats::FormatError& e) {
    throw ReportError(e.what());
  }
  std::printf("lcov %s: lines %u of %u, branches %u of %u\n", path.c_str(), totals.linesHit, totals.lines,
              totals.branchesHit, totals.branches);
}

}  // namespace

int main(int argc, char** argv) {
  CLI::App app{"Branch coverage of the firmware image from the hits of the emulated suites."};
  std::string imagePath, mapPath, homesPath, linesPath, lcovPath;
  std::vector<std::string> hitPaths;
  bool check = false;
  app.add_option("--image", imagePath, "The firmware image")->required();
  app.add_option("--map", mapPath, "Its link map (default: the image's path ending in .map)");
  app.add_option("--homes", homesPath, "The source file of each function: 'source symbol' lines")->required();
  std::string hitsDir;
  CLI::Option* hitsOption = app.add_option("--hits", hitPaths, "Hit files written by the suites");
  app.add_option("--hits-dir", hitsDir, "Every *.hits file in DIR, whatever its name holds")
      ->option_text("DIR")
      ->excludes(hitsOption);
  app.add_flag("--check", check, "Exit 1 when a branch of module code did not go both ways");
  app.add_option("--lines", linesPath, "The image's line table: the output of llvm-dwarfdump --debug-line")->option_text("FILE");
  app.add_option("--lcov", lcovPath, "Also write an lcov tracefile to FILE")->option_text("FILE")->needs("--lines");
  if (auto exit = velkor::tools::parseCommandLine(app, argc, argv, "velkor-coverage")) return *exit;
  if (hitPaths.empty() && hitsDir.empty()) {
    std::fprintf(stderr, "velkor-coverage: --hits or --hits-dir is required\n");
    return velkor::tools::kExitUsage;
  }

  try {
    const velkor::emu::ModuleImage image =
        velkor::emu::loadModuleImage(imagePath, mapPath.empty() ? velkor::emu::mapPathFor(imagePath) : mapPath);
    const std::map<std::string, std::string> homes = readHomes(homesPath);
    std::vector<std::filesystem::path> hitFiles(hitPaths.begin(), hitPaths.end());
    if (!hitsDir.empty()) hitFiles = velkor::coverage::hitFilesIn(hitsDir);
    if (!lcovPath.empty()) requireLcovNotAnInput(lcovPath, {imagePath, mapPath.empty() ? velkor::emu::mapPathFor(imagePath) : mapPath, homesPath, linesPath}, hitFiles);
    const velkor::coverage::Hits recorded = velkor::coverage::readHits(hitFiles, image.pe.sizeOfImage);
    const std::map<uint32_t, uint8_t>& hits = recorded.ways;
    const std::vector<ConditionalBranch> branches = velkor::emu::conditionalBranches(image);
    const std::vector<ImageFunction> functions = velkor::emu::imageFunctions(image);

    // A function of unknown home would count as neither module code nor
    // the engine and so pass the check unseen.
    for (const ImageFunction& f : functions) {
      if (!homes.contains(f.name)) throw ReportError(homesPath + ": no source file is listed for " + f.name);
    }

    std::printf("Branch coverage of %s over the policy suite, the exploration and the format cases\n\n", imagePath.c_str());
    std::printf("  %-28s %-30s %9s %10s\n", "function", "source", "branches", "both ways");
    unsigned total = 0, bothWays = 0, moduleTotal = 0, moduleUncovered = 0, debugTotal = 0, debugBoth = 0;
    for (const ImageFunction& f : functions) {
      const std::string& source = homes.at(f.name);
      std::vector<std::string> missed;
      unsigned count = 0, both = 0;
      for (const ConditionalBranch& b : branches) {
        if (b.rva < f.rva || b.rva >= f.end) continue;
        ++count;
        const auto hit = hits.find(b.rva);
        const uint8_t ways = hit != hits.end() ? hit->second : 0;
        if (ways == (velkor::emu::kWentOn | velkor::emu::kWentAway)) {
          ++both;
          continue;
        }
        char line[160];
        std::snprintf(line, sizeof line, "    0x%08x  %-26s %-18s %s", b.rva, image.describe(b.rva).c_str(),
                      b.text.c_str(), wayText(ways));
        missed.push_back(line);
      }
      std::printf("  %-28s %-30s %9u %10u\n", f.name.c_str(), source.c_str(), count, both);
      for (const std::string& line : missed) std::printf("%s\n", line.c_str());
      total += count;
      bothWays += both;
      if (isModuleCode(source)) {
        moduleTotal += count;
        moduleUncovered += count - both;
      }
      if (source.starts_with("debug/")) {
        debugTotal += count;
        debugBoth += both;
      }
    }
    std::printf("\ndebug engine: %u of %u branches both ways\n", debugBoth, debugTotal);
    std::printf("branches: %u, both ways: %u\n", total, bothWays);
    std::printf("module code uncovered: %u\n", moduleUncovered);
    // Homes that no longer name module/ or platform/, or a disassembly that
    // finds no branch, would leave nothing to check.
    if (check && moduleTotal == 0) throw ReportError(homesPath + ": no branch of module code to check");
    if (!lcovPath.empty()) writeLcov(image, linesPath, recorded, lcovPath);
    return check && moduleUncovered != 0 ? 1 : 0;
  } catch (const velkor::emu::ImageError& e) {
    std::fprintf(stderr, "velkor-coverage: %s\n", e.what());
    return 1;
  } catch (const ReportError& e) {
    std::fprintf(stderr, "velkor-coverage: %s\n", e.what());
    return 1;
  } catch (const velkor::coverage::HitFileError& e) {
    std::fprintf(stderr, "velkor-coverage: %s\n", e.what());
    return 1;
  }
}
