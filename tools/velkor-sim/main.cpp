// velkor-sim: runs the module against a board scenario and reports what it
// did: the path and why, the result, VelkorHob, CMOS and registers before
// and after, the trace and the debug messages.
#include <cstdio>
#include <iostream>
#include <optional>
#include <string>

#include <CLI/CLI.hpp>

#include "sim/Report.h"
#include "sim/Run.h"
#include "sim/ScenarioJson.h"

namespace {

constexpr const char* kVersion = "velkor-sim 0.1.0";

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

  const velkor::sim::RunResult result = velkor::sim::runNative(scenario);
  if (json) {
    std::cout << velkor::sim::jsonReport(scenario, result).dump(2) << "\n";
  } else {
    std::cout << velkor::sim::textReport(scenario, result);
  }
  return result.violations.empty() ? 0 : 3;
}
