// velkor-sim: runs the module against a board scenario and reports what it
// did: the path and why, the result, VelkorHob, CMOS and registers before
// and after, the trace and the debug messages. With --image it runs the
// firmware image itself in the emulator, and --stats adds what the
// emulator measured of each call.
#include <cstdio>
#include <iostream>
#include <optional>
#include <string>

#include <CLI/CLI.hpp>

#include "emu/FirmwareImage.h"
#include "emu/ImageError.h"
#include "emu/RunEmulated.h"
#include "sim/Report.h"
#include "sim/Run.h"
#include "sim/ScenarioJson.h"

namespace {

constexpr const char* kVersion = "velkor-sim 0.1.0";

std::string statsText(const velkor::emu::EmulatedRun& run) {
  const auto labels = velkor::emu::callLabels(run.stats, run.result.trace);
  std::string out = "\nEmulator (instructions in the image, peak stack below the caller's arguments):\n";
  for (size_t i = 0; i < run.stats.size(); ++i) {
    const velkor::emu::CallStats& s = run.stats[i];
    char line[160];
    std::snprintf(line, sizeof line, "  %-34s %8llu instructions  %5u bytes of stack%s\n", labels[i].c_str(),
                  static_cast<unsigned long long>(s.instructions), s.peakStack, s.completed ? "" : "  (stopped)");
    out += line;
  }
  return out;
}

nlohmann::json statsJson(const velkor::emu::EmulatedRun& run) {
  const auto labels = velkor::emu::callLabels(run.stats, run.result.trace);
  nlohmann::json calls = nlohmann::json::array();
  for (size_t i = 0; i < run.stats.size(); ++i) {
    const velkor::emu::CallStats& s = run.stats[i];
    calls.push_back({{"call", labels[i]},
                     {"instructions", s.instructions},
                     {"peak_stack_bytes", s.peakStack},
                     {"completed", s.completed}});
  }
  return calls;
}

}  // namespace

int main(int argc, char** argv) {
  CLI::App app{"Runs the Velkor PEIM against a modelled board and reports what it did.\n"
               "With no scenario file it runs the built-in default: a normal boot, gate open, valid level."};
  std::string scenarioPath;
  bool json = false;
  std::optional<unsigned> deliveries;
  app.add_option("scenario", scenarioPath, "Board scenario as JSON (see scenarios/)")->check(CLI::ExistingFile);
  app.add_flag("--json", json, "Print the report as JSON");
  app.add_option("--deliveries", deliveries, "Times the trigger PPI is installed (overrides the scenario)")
      ->check(CLI::Range(0u, 100u));
  std::string imagePath, mapPath;
  bool stats = false;
  CLI::Option* image =
      app.add_option("--image", imagePath, "Run this firmware image (VelkorPei.efi) in the emulator instead of the "
                                           "module compiled for the host");
  app.add_option("--map", mapPath, "The image's link map (default: the image's path ending in .map)")->needs(image);
  app.add_flag("--stats", stats, "With --image: instructions and peak stack of each call into the image")
      ->needs(image);
  app.set_version_flag("--version", kVersion);
  try {
    app.parse(argc, argv);
  } catch (const CLI::CallForHelp& e) {
    return app.exit(e);
  } catch (const CLI::CallForVersion& e) {
    return app.exit(e);
  } catch (const CLI::ParseError& e) {
    std::fprintf(stderr, "velkor-sim: %s (try --help)\n", e.what());
    return 2;
  }

  velkor::sim::Scenario scenario;
  try {
    scenario = scenarioPath.empty() ? velkor::sim::defaultScenario() : velkor::sim::loadScenarioFile(scenarioPath);
  } catch (const velkor::sim::ScenarioError& e) {
    std::fprintf(stderr, "velkor-sim: %s\n", e.what());
    return 1;
  }
  if (deliveries) scenario.deliveries = *deliveries;

  velkor::emu::EmulatedRun run;
  if (imagePath.empty()) {
    run.result = velkor::sim::runNative(scenario);
  } else {
    try {
      const velkor::emu::FirmwareImage firmware =
          velkor::emu::loadFirmwareImage(imagePath, mapPath.empty() ? velkor::emu::mapPathFor(imagePath) : mapPath);
      run = velkor::emu::runEmulated(scenario, firmware);
    } catch (const velkor::emu::ImageError& e) {
      std::fprintf(stderr, "velkor-sim: %s\n", e.what());
      return 1;
    }
  }
  const velkor::sim::RunResult& result = run.result;
  if (json) {
    nlohmann::json report = velkor::sim::jsonReport(scenario, result);
    if (stats) report["emulator"] = statsJson(run);
    std::cout << report.dump(2) << "\n";
  } else {
    std::cout << velkor::sim::textReport(scenario, result);
    if (stats) std::cout << statsText(run);
  }
  return result.violations.empty() ? 0 : 3;
}
