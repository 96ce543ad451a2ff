// velkor-emu-report: runs the firmware image in the emulator over the
// example scenarios and prints, per scenario and call, the instructions
// executed in the image and the peak stack depth, then per path the range
// of instructions; checks the peak stack of every notification run against
// its budget and the instructions of each path against the plain build's
// (exit 1 when over either, when no notification ran or when a run broke a
// rule).
#include <CLI/CLI.hpp>

#include "tools/common/CommandLine.h"
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "emu/image/ModuleImage.h"
#include "emu/image/ImageError.h"
#include "emu/frontend/RunEmulated.h"
#include "sim/model/DeliveryFacts.h"
#include "sim/scenario/ScenarioJson.h"

namespace {

struct PathFigures {
  uint64_t fewest = UINT64_MAX;
  uint64_t most = 0;
  uint32_t peakStack = 0;
  unsigned calls = 0;

  void add(uint64_t instructions, uint32_t stack) {
    fewest = std::min(fewest, instructions);
    most = std::max(most, instructions);
    peakStack = std::max(peakStack, stack);
    ++calls;
  }
};

std::string rangeText(uint64_t fewest, uint64_t most) {
  return fewest == most ? std::to_string(most) : std::to_string(fewest) + " .. " + std::to_string(most);
}

// The yardstick of the image's cost: a plain C build of the same behaviour,
// whose format engine handles only literals, "%%", "0", widths, "l" and
// "d i x X s c", run in this emulator over these scenarios when issue 36
// weighed the image against it. Its figures are fixed here; each path of
// ours may take at most kPlainBuildFactor times the fewest instructions the
// plain build took on it, so that every scenario of the path is within
// that factor of its own plain figure. The early ends were not measured
// on the plain build (fewest 0): they are shown, not checked.
struct PlainFigures {
  const char* path;
  uint64_t fewest;
  uint64_t most;
};
constexpr PlainFigures kPlainBuild[] = {
    {"entry point", 680, 680},
    {"normal path, level recorded", 6023, 6127},
    {"normal path, no level recorded", 4425, 5879},
    {"defaults path", 4241, 4994},
    {"ended early", 0, 0},
};
constexpr uint32_t kPlainBuildPeakStack = 1860;
constexpr double kPlainBuildFactor = 1.10;

// The plain build's row a call belongs to: the entry point, or a
// notification by its path and, on the normal path, whether it recorded a
// level; none for a call without a delivery's facts.
const char* plainRowOf(const velkor::emu::CallStats& call, const velkor::sim::DeliveryFacts* delivery) {
  using velkor::sim::DeliveryPath;
  using velkor::sim::DeliveryReason;
  if (call.function == "_ModuleEntryPoint") return kPlainBuild[0].path;
  if (delivery == nullptr) return nullptr;
  switch (delivery->path) {
    case DeliveryPath::Normal:
      return delivery->why == DeliveryReason::LevelRecorded ? kPlainBuild[1].path : kPlainBuild[2].path;
    case DeliveryPath::Defaults:
      return kPlainBuild[3].path;
    case DeliveryPath::EndedEarly:
      return kPlainBuild[4].path;
  }
  return nullptr;
}

// Prints our figures beside the plain build's, row by row.
// Returns whether every row is within its limit.
bool printAgainstPlainBuild(const std::map<std::string, PathFigures>& rows, uint32_t notificationPeak) {
  std::printf("\n  %-34s %16s %16s %8s %7s\n", "against the plain C build", "ours", "plain", "limit", "ratio");
  bool within = true;
  for (const PlainFigures& plain : kPlainBuild) {
    const auto found = rows.find(plain.path);
    if (found == rows.end()) {
      std::printf("  %-34s %16s %16s\n", plain.path, "(no scenario)", rangeText(plain.fewest, plain.most).c_str());
      continue;
    }
    const PathFigures& ours = found->second;
    if (plain.fewest == 0) {
      std::printf("  %-34s %16s %16s\n", plain.path, rangeText(ours.fewest, ours.most).c_str(), "(not measured)");
      continue;
    }
    const auto limit = static_cast<uint64_t>(static_cast<double>(plain.fewest) * kPlainBuildFactor);
    const bool holds = ours.most <= limit;
    within = within && holds;
    std::printf("  %-34s %16s %16s %8llu %7.2f%s\n", plain.path, rangeText(ours.fewest, ours.most).c_str(),
                rangeText(plain.fewest, plain.most).c_str(), static_cast<unsigned long long>(limit),
                static_cast<double>(ours.most) / static_cast<double>(plain.most), holds ? "" : "  OVER THE LIMIT");
  }
  std::printf("  %-34s %14u B %14u B %8s %7.2f\n", "peak stack of a notification", notificationPeak,
              kPlainBuildPeakStack, "", static_cast<double>(notificationPeak) / kPlainBuildPeakStack);
  std::printf("  (limit: %.2f times the plain build's fewest; ratio: our most to its most)\n", kPlainBuildFactor);
  return within;
}

// Takes the .json files directly in `dir`, without descending into subdirectories. The iterator's
// order is unspecified, so sorting keeps the report's rows in the same order from run to run. A
// directory that cannot be opened throws filesystem_error, which main catches.
std::vector<std::filesystem::path> scenarioFiles(const std::string& dir) {
  std::vector<std::filesystem::path> files;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    if (entry.path().extension() == ".json") files.push_back(entry.path());
  }
  std::sort(files.begin(), files.end());
  return files;
}

}  // namespace

int main(int argc, char** argv) {
  CLI::App app{"Instructions and peak stack of the firmware image over the example scenarios, in the emulator."};
  std::string imagePath = VELKOR_IMAGE_EFI;
  std::string mapPath;
  std::string scenarioDir = VELKOR_SCENARIO_DIR;
  uint32_t budget = 1880;
  app.add_option("--image", imagePath, "The firmware image")->capture_default_str();
  app.add_option("--map", mapPath, "Its link map (default: the image's path ending in .map)");
  app.add_option("--scenarios", scenarioDir, "Directory of scenario files")->capture_default_str();
  app.add_option("--budget", budget, "Stack budget of a notification run, in bytes")->capture_default_str();
  if (auto exit = velkor::tools::parseCommandLine(app, argc, argv, "velkor-emu-report")) return *exit;

  std::vector<std::filesystem::path> files;
  try {
    files = scenarioFiles(scenarioDir);
  } catch (const std::filesystem::filesystem_error& e) {
    std::fprintf(stderr, "velkor-emu-report: %s: cannot list the directory\n", scenarioDir.c_str());
    return 1;
  }
  if (files.empty()) {
    std::fprintf(stderr, "velkor-emu-report: %s: no scenario files\n", scenarioDir.c_str());
    return 1;
  }

  try {
    const velkor::emu::ModuleImage image =
        velkor::emu::loadModuleImage(imagePath, mapPath.empty() ? velkor::emu::mapPathFor(imagePath) : mapPath);
    std::printf("%s, over %zu scenarios of %s\n\n", imagePath.c_str(), files.size(), scenarioDir.c_str());
    std::printf("  %-30s %-30s %12s %12s\n", "scenario", "call", "instructions", "peak stack");
    std::map<std::string, PathFigures> paths;
    std::map<std::string, PathFigures> plainRows;
    uint32_t notificationPeak = 0;
    unsigned notifications = 0;
    bool clean = true;
    for (const auto& file : files) {
      const velkor::sim::Scenario scenario = velkor::sim::loadScenarioFile(file.string());
      const velkor::emu::EmulatedRun run = velkor::emu::runEmulated(scenario, image);
      const std::vector<std::string> labels = velkor::emu::callLabels(run.stats, run.result.deliveries);
      size_t delivery = 0;
      for (size_t i = 0; i < run.stats.size(); ++i) {
        const velkor::emu::CallStats& s = run.stats[i];
        std::printf("  %-30s %-30s %12llu %10u B\n", file.stem().c_str(), labels[i].c_str(),
                    static_cast<unsigned long long>(s.instructions), s.peakStack);
        paths[labels[i]].add(s.instructions, s.peakStack);
        const velkor::sim::DeliveryFacts* facts = nullptr;
        if (s.function != "_ModuleEntryPoint") {
          notificationPeak = std::max(notificationPeak, s.peakStack);
          ++notifications;
          if (delivery < run.result.deliveries.size()) facts = &run.result.deliveries[delivery++];
        }
        if (const char* row = plainRowOf(s, facts)) plainRows[row].add(s.instructions, s.peakStack);
      }
      for (const std::string& v : run.result.violations) {
        std::printf("  %-30s VIOLATION %s\n", file.stem().c_str(), v.c_str());
        clean = false;
      }
    }

    std::printf("\n  %-30s %6s %25s %12s\n", "per path", "calls", "instructions", "peak stack");
    for (const auto& [label, p] : paths) {
      std::printf("  %-30s %6u %25s %10u B\n", label.c_str(), p.calls, rangeText(p.fewest, p.most).c_str(),
                  p.peakStack);
    }
    if (notifications == 0) {
      std::fprintf(stderr, "velkor-emu-report: %s: no scenario ran a notification, so no stack to check\n",
                   scenarioDir.c_str());
      return 1;
    }
    const bool cheapEnough = printAgainstPlainBuild(plainRows, notificationPeak);
    const bool holds = notificationPeak <= budget;
    std::printf("\nPeak stack of a notification run: %u of %u bytes (%s)\n", notificationPeak, budget,
                holds ? "within the budget" : "OVER THE BUDGET");
    if (!cheapEnough) std::printf("Some path takes more instructions than its limit against the plain build.\n");
    if (!clean) std::printf("Some runs broke a rule (see VIOLATION above); their figures are not the image's own.\n");
    return holds && cheapEnough && clean ? 0 : 1;
  } catch (const velkor::emu::ImageError& e) {
    std::fprintf(stderr, "velkor-emu-report: %s\n", e.what());
    return 1;
  } catch (const velkor::sim::ScenarioError& e) {
    std::fprintf(stderr, "velkor-emu-report: %s\n", e.what());
    return 1;
  }
}
