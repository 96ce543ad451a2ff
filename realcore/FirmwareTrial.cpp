// One scenario in the real PEI core, from a stock image to a report.
#include "realcore/FirmwareTrial.h"

#include <filesystem>

#include "realcore/FirmwareError.h"
#include "realcore/FirmwareReport.h"
#include "realcore/NativeComparison.h"
#include "realcore/TrialDirectory.h"
#include "sim/native/Run.h"

namespace velkor::realcore {

namespace {

// A boot that did not run the board PEIM because QEMU refused what it was
// given (it exited complaining) is a run that could not be made, not one
// that differs.
bool qemuRefused(const FirmwareOutcome& outcome) {
  return outcome.boot.end == BootEnd::Exited && outcome.boot.exitStatus != 0 && !outcome.board.phase &&
         !outcome.boot.qemuOutput.empty();
}

// The image made from Code and booted in Dir; what cannot be made or booted is a FirmwareError.
FirmwareOutcome bootIn(const TrialDirectory& dir, const formats::FlashImage& code, const sim::Scenario& scenario,
                       const TrialOptions& options, QemuSetup& setup) {
  const std::string image = (dir.path() / kFlashImageName).string();
  writeTrialImage(code, options.code, {options.moduleFfs, options.boardFfs}, options.placement, image);
  checkVarsFits(options.vars, setup.vars.size(), std::filesystem::file_size(image));
  setup.qemu = options.qemu;
  setup.flashImage = image;
  setup.keepDir = dir.path();
  setup.scriptDir = dir.keptPath();
  setup.firstSignDeadline = options.firstSignDeadline;
  FirmwareOutcome outcome = runInFirmware(scenario, setup, phaseOf(options.placement));
  if (outcome.boot.end == BootEnd::NoProgress || outcome.boot.end == BootEnd::Flooded) {
    throw FirmwareError(options.code + ": " + outcome.problems.front());
  }
  if (qemuRefused(outcome)) {
    throw FirmwareError(options.qemu + ": cannot boot the image: " + quotedLine(outcome.boot.qemuOutput));
  }
  return outcome;
}

Trial trialOf(const sim::Scenario& scenario, const TrialOptions& options) {
  QemuSetup setup;
  setup.vars = readVarsImage(options.vars);
  const formats::FlashImage code = readCodeImage(options.code);
  std::vector<std::filesystem::path> inputs = {options.code, options.vars, options.moduleFfs, options.boardFfs};
  if (!options.scenarioFile.empty()) inputs.push_back(options.scenarioFile);
  TrialDirectory dir(options.keep, inputs);
  Trial trial;
  try {
    trial.outcome = bootIn(dir, code, scenario, options, setup);
    dir.keep();
  } catch (const FirmwareError& e) {
    throw FirmwareError(dir.asKept(e.what()));
  }
  trial.differences = differencesFromNative(sim::runNative(scenario), trial.outcome);
  trial.report = firmwareReport(scenario, trial.outcome, differenceTexts(trial.differences));
  return trial;
}

}  // namespace

// A file error met on the way (a folder that vanished, one not readable)
// is a refusal like any other.
Trial tryInFirmware(const sim::Scenario& scenario, const TrialOptions& options) {
  try {
    return trialOf(scenario, options);
  } catch (const std::filesystem::filesystem_error& e) {
    throw FirmwareError(e.what());
  }
}

}  // namespace velkor::realcore
