// One scenario in the real PEI core, from a stock image to a report.
#include "realcore/FirmwareTrial.h"

#include <filesystem>

#include "formats/FileIo.h"
#include "formats/FormatError.h"
#include "realcore/GdbAttach.h"

#include "realcore/FirmwareError.h"
#include "realcore/FirmwareReport.h"
#include "realcore/NativeComparison.h"
#include "sim/Run.h"

namespace velkor::realcore {

namespace {

// The prepared image: in the directory to keep, or in a scratch directory
// removed when the trial is over.
class TrialImage {
 public:
  explicit TrialImage(const std::string& keep) {
    if (!keep.empty()) {
      keptDir(keep);
      dir_ = keep;
      return;
    }
    scratch_ = true;
    std::string pattern = (std::filesystem::temp_directory_path() / "velkor-trial-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) throw FirmwareError("cannot make a scratch directory");
    dir_ = pattern;
  }
  ~TrialImage() {
    std::error_code ignored;
    if (scratch_) std::filesystem::remove_all(dir_, ignored);
  }
  TrialImage(const TrialImage&) = delete;
  TrialImage& operator=(const TrialImage&) = delete;
  std::string path() const { return (dir_ / "flash.fd").string(); }

 private:
  // Makes the directory to keep where there is none; anything else of that
  // name is refused before a file is written.
  static void keptDir(const std::string& keep) {
    std::error_code error;
    std::filesystem::create_directories(keep, error);
    if (!std::filesystem::is_directory(keep)) {
      throw FirmwareError(keep + ": cannot keep the boot's files there: " +
                          (error ? error.message() : std::string("not a directory")));
    }
  }

  std::filesystem::path dir_;
  bool scratch_ = false;
};

// The module (unless the image holds it) and the board PEIM into the image.
void putPeims(const TrialOptions& options, const std::string& output) {
  if (options.moduleInImage) return prepareFlashImage(options.code, {options.boardFfs}, options.placement, output);
  try {
    prepareFlashImage(options.code, {options.moduleFfs, options.boardFfs}, options.placement, output);
  } catch (const FirmwareError& e) {
    const std::string why = e.what();
    if (why.find("is already in the PEI volume") == std::string::npos) throw;
    throw FirmwareError(why + "; --module-in-image boots the image's own module");
  }
}

bool sameImage(const ModuleImage& a, const ModuleImage& b) {
  return a.shadowed == b.shadowed && a.te == b.te && a.address == b.address && a.base == b.base &&
         a.entryPoint == b.entryPoint;
}

// Sets up the boot for gdb: a first boot, identical but for the stub,
// learns where the core puts the module's image, which the same flash
// image, variables and scenario give again; the held boot writes the gdb
// commands beside its files and tells the user. Returns what the first
// boot learnt, which the held boot's own record is checked against.
ModuleImage holdForGdb(const sim::Scenario& scenario, const TrialOptions& options, QemuSetup& setup) {
  if (!options.moduleInImage) checkSymbolsMatch(options.moduleDebug, options.moduleFfs);
  const FirmwareOutcome learnt = runInFirmware(scenario, setup, phaseOf(options.placement));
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
  setup.onStarted = [&options, symbols, port, image](const std::filesystem::path& dir) {
    const std::filesystem::path file = dir / "gdb.cmd";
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

}  // namespace

Trial tryInFirmware(const sim::Scenario& scenario, const TrialOptions& options) {
  QemuSetup setup;
  setup.vars = readVarsImage(options.vars);
  // The boot's files are named by absolute paths in boot.sh, which then
  // runs from anywhere.
  const std::string keep = options.keep.empty() ? "" : std::filesystem::absolute(options.keep).string();
  checkBootable(options.code);
  TrialImage image(keep);
  putPeims(options, image.path());
  checkVarsFits(options.vars, setup.vars.size(), std::filesystem::file_size(image.path()));
  setup.qemu = options.qemu;
  setup.flashImage = image.path();
  setup.keepDir = keep;
  setup.firstSignDeadline = options.firstSignDeadline;
  std::optional<ModuleImage> learnt;
  if (options.gdbPort) {
    setup.keepDir.clear();
    learnt = holdForGdb(scenario, options, setup);
    setup.keepDir = keep;
  }
  Trial trial;
  trial.outcome = runInFirmware(scenario, setup, phaseOf(options.placement));
  if (learnt) {
    trial.outcome.debugged = true;
    const std::optional<ModuleImage>& held = trial.outcome.board.moduleImage;
    if (held && !sameImage(*held, *learnt)) {
      trial.outcome.problems.push_back("the module's image moved: the boot that learnt it for gdb had it " +
                                       moduleImageText(learnt) + ", the boot gdb held " + moduleImageText(held));
    }
  }
  if (trial.outcome.boot.end == BootEnd::NoProgress) {
    throw FirmwareError(options.code + ": " + trial.outcome.problems.front());
  }
  trial.differences = differencesFromNative(sim::runNative(scenario), trial.outcome);
  trial.report = firmwareReport(scenario, trial.outcome, differenceTexts(trial.differences));
  return trial;
}

}  // namespace velkor::realcore
