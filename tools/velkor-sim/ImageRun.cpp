// Loading the image, running it isolated, and naming what went wrong.
#include "tools/velkor-sim/ImageRun.h"

#include <csignal>
#include <cstdio>
#include <stdexcept>
#include <utility>

#include "emu/FirmwareImage.h"
#include "emu/ImageError.h"
#include "emu/IsolatedRun.h"
#include "emu/RunEmulated.h"

namespace velkor::simtool {

int runImage(const sim::Scenario& scenario, const std::string& imagePath, const std::string& mapPath,
             ReportOptions options) {
  emu::FirmwareImage firmware;
  try {
    firmware = emu::loadFirmwareImage(imagePath, mapPath.empty() ? emu::mapPathFor(imagePath) : mapPath);
  } catch (const emu::ImageError& e) {
    std::fprintf(stderr, "velkor-sim: %s\n", e.what());
    return 1;
  }
  emu::IsolatedOutcome outcome;
  try {
    outcome = emu::runIsolated([&] {
      emu::EmulatedRun run;
      try {
        run = emu::runEmulated(scenario, firmware);
      } catch (const emu::ImageError& e) {
        std::fprintf(stderr, "velkor-sim: %s: %s\n", imagePath.c_str(), e.what());
        return 1;
      }
      return printReport(scenario, {std::move(run.result), std::move(run.stats)}, options);
    });
  } catch (const std::runtime_error& e) {
    std::fprintf(stderr, "velkor-sim: %s: %s\n", imagePath.c_str(), e.what());
    return 1;
  }
  if (outcome.signal == 0) return outcome.exitCode;
  if (outcome.signal == SIGPIPE) std::raise(SIGPIPE);  // a reader that went away, as for any tool
  std::fprintf(stderr, "velkor-sim: %s: %s\n", imagePath.c_str(), emu::deathReport(outcome, firmware).c_str());
  return 1;
}

}  // namespace velkor::simtool
