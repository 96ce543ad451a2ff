// velkor-emu-report: runs the firmware image in the emulator over the
// example scenarios and prints, per scenario and call, the instructions
// executed in the image and the peak stack depth, then per path the range
// of instructions, and checks the peak stack of every notification run
// against its budget (exit 1 when over it, when no notification ran or when
// a run broke a rule).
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
#include "sim/ScenarioJson.h"

namespace {

struct PathFigures {
  uint64_t fewest = UINT64_MAX;
  uint64_t most = 0;
  uint32_t peakStack = 0;
  unsigned calls = 0;
};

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
  uint32_t budget = 2048;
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
    uint32_t notificationPeak = 0;
    unsigned notifications = 0;
    bool clean = true;
    for (const auto& file : files) {
      const velkor::sim::Scenario scenario = velkor::sim::loadScenarioFile(file.string());
      const velkor::emu::EmulatedRun run = velkor::emu::runEmulated(scenario, image);
      const std::vector<std::string> labels = velkor::emu::callLabels(run.stats, run.result.deliveries);
      for (size_t i = 0; i < run.stats.size(); ++i) {
        const velkor::emu::CallStats& s = run.stats[i];
        std::printf("  %-30s %-30s %12llu %10u B\n", file.stem().c_str(), labels[i].c_str(),
                    static_cast<unsigned long long>(s.instructions), s.peakStack);
        PathFigures& p = paths[labels[i]];
        p.fewest = std::min(p.fewest, s.instructions);
        p.most = std::max(p.most, s.instructions);
        p.peakStack = std::max(p.peakStack, s.peakStack);
        ++p.calls;
        if (s.function != "_ModuleEntryPoint") {
          notificationPeak = std::max(notificationPeak, s.peakStack);
          ++notifications;
        }
      }
      for (const std::string& v : run.result.violations) {
        std::printf("  %-30s VIOLATION %s\n", file.stem().c_str(), v.c_str());
        clean = false;
      }
    }

    std::printf("\n  %-30s %6s %25s %12s\n", "per path", "calls", "instructions", "peak stack");
    for (const auto& [label, p] : paths) {
      const std::string range =
          p.fewest == p.most ? std::to_string(p.most) : std::to_string(p.fewest) + " .. " + std::to_string(p.most);
      std::printf("  %-30s %6u %25s %10u B\n", label.c_str(), p.calls, range.c_str(), p.peakStack);
    }
    if (notifications == 0) {
      std::fprintf(stderr, "velkor-emu-report: %s: no scenario ran a notification, so no stack to check\n",
                   scenarioDir.c_str());
      return 1;
    }
    const bool holds = notificationPeak <= budget;
    std::printf("\nPeak stack of a notification run: %u of %u bytes (%s)\n", notificationPeak, budget,
                holds ? "within the budget" : "OVER THE BUDGET");
    if (!clean) std::printf("Some runs broke a rule (see VIOLATION above); their figures are not the image's own.\n");
    return holds && clean ? 0 : 1;
  } catch (const velkor::emu::ImageError& e) {
    std::fprintf(stderr, "velkor-emu-report: %s\n", e.what());
    return 1;
  } catch (const velkor::sim::ScenarioError& e) {
    std::fprintf(stderr, "velkor-emu-report: %s\n", e.what());
    return 1;
  }
}
