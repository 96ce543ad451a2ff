// One scenario in the real PEI core, from a stock image to a report.
#include "realcore/FirmwareTrial.h"

#include <filesystem>

#include "formats/FileIo.h"
#include "formats/FormatError.h"
#include "realcore/FirmwareError.h"
#include "realcore/FirmwareReport.h"
#include "realcore/GdbAttach.h"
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

// The module (unless the image holds it) and the board PEIM into the image.
void putPeims(const formats::FlashImage& code, const TrialOptions& options, const std::string& output) {
  if (options.moduleInImage) return writeTrialImage(code, options.code, {options.boardFfs}, options.placement, output);
  try {
    writeTrialImage(code, options.code, {options.moduleFfs, options.boardFfs}, options.placement, output);
  } catch (const NameTakenInImage& e) {
    throw FirmwareError(std::string(e.what()) + "; --module-in-image boots the image's own module");
  }
}

bool sameImage(const ModuleImage& a, const ModuleImage& b) {
  return a.shadowed == b.shadowed && a.te == b.te && a.address == b.address && a.base == b.base &&
         a.entryPoint == b.entryPoint;
}

// Sets up the boot for gdb: a first boot, identical but for the stub and
// kept nowhere, learns where the core puts the module's image, which the
// same flash image, variables and scenario give again; the held boot
// writes the gdb commands beside its files and tells the user. Returns what
// the first boot learnt, which the held boot's own record is checked
// against.
ModuleImage holdForGdb(const sim::Scenario& scenario, const TrialOptions& options, QemuSetup& setup) {
  if (!options.moduleInImage) checkSymbolsMatch(options.moduleDebug, options.moduleFfs);
  QemuSetup learning = setup;
  learning.keepDir.clear();
  learning.scriptDir.clear();
  const FirmwareOutcome learnt = runInFirmware(scenario, learning, phaseOf(options.placement));
  if (learnt.boot.end == BootEnd::NoProgress) throw FirmwareError(options.code + ": " + learnt.problems.front());
  if (!learnt.board.moduleImage) {
    throw FirmwareError(options.code + ": gdb cannot be told where the module is: in a first boot the board PEIM " +
                        (learnt.board.phase ? "found no module file in the core's volumes"
                                            : "never ran (" + (learnt.problems.empty() ? std::string("no report")
                                                                                        : learnt.problems.front()) +
                                                  ")"));
  }
  const ModuleImage image = *learnt.board.moduleImage;
  const ModuleSymbols symbols = symbolsFor(options.moduleDebug, image);
  const std::uint16_t port = loopbackPortForGdb(*options.gdbPort);
  setup.gdbPort = port;
  // The commands are needed while the boot is held, so they go where the
  // boot's files will be kept at once, not where they are made.
  const std::filesystem::path kept = setup.scriptDir;
  setup.onStarted = [&options, symbols, port, image, kept](const std::filesystem::path& dir) {
    const std::filesystem::path file = (kept.empty() ? dir : kept) / "gdb.cmd";
    const std::string commands = gdbCommands(symbols, port);
    try {
      formats::writeFileAtomic(file, std::vector<std::uint8_t>(commands.begin(), commands.end()));
    } catch (const formats::FormatError& e) {
      throw FirmwareError(e.what());
    }
    if (options.onGdbHold) options.onGdbHold({port, image, file.string()});
  };
  return image;
}

// The image made from Code and booted in Dir, held for gdb where asked;
// what cannot be made or booted is a FirmwareError.
FirmwareOutcome bootIn(const TrialDirectory& dir, const formats::FlashImage& code, const sim::Scenario& scenario,
                       const TrialOptions& options, QemuSetup& setup) {
  const std::string image = (dir.path() / kFlashImageName).string();
  putPeims(code, options, image);
  checkVarsFits(options.vars, setup.vars.size(), std::filesystem::file_size(image));
  setup.qemu = options.qemu;
  setup.flashImage = image;
  setup.keepDir = dir.path();
  setup.scriptDir = dir.keptPath();
  setup.firstSignDeadline = options.firstSignDeadline;
  std::optional<ModuleImage> learnt;
  if (options.gdbPort) learnt = holdForGdb(scenario, options, setup);
  FirmwareOutcome outcome = runInFirmware(scenario, setup, phaseOf(options.placement));
  if (learnt) {
    outcome.debugged = true;
    const std::optional<ModuleImage>& held = outcome.board.moduleImage;
    if (held && !sameImage(*held, *learnt)) {
      outcome.problems.push_back("the module's image moved: the boot that learnt it for gdb had it " +
                                 moduleImageText(learnt) + ", the boot gdb held " + moduleImageText(held));
    }
  }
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
  std::vector<std::filesystem::path> inputs = {options.code, options.vars, options.boardFfs};
  if (!options.moduleInImage) inputs.push_back(options.moduleFfs);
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
