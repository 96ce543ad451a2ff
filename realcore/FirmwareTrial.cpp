// One scenario in the real PEI core, from a stock image to a report.
#include "realcore/FirmwareTrial.h"

#include <filesystem>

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

}  // namespace

Trial tryInFirmware(const sim::Scenario& scenario, const TrialOptions& options) {
  QemuSetup setup;
  setup.vars = readVarsImage(options.vars);
  // The boot's files are named by absolute paths in boot.sh, which then
  // runs from anywhere.
  const std::string keep = options.keep.empty() ? "" : std::filesystem::absolute(options.keep).string();
  const formats::FlashImage code = readCodeImage(options.code);
  TrialImage image(keep);
  writeTrialImage(code, options.code, {options.moduleFfs, options.boardFfs}, options.placement, image.path());
  checkVarsFits(options.vars, setup.vars.size(), std::filesystem::file_size(image.path()));
  setup.qemu = options.qemu;
  setup.flashImage = image.path();
  setup.keepDir = keep;
  setup.firstSignDeadline = options.firstSignDeadline;
  Trial trial;
  trial.outcome = runInFirmware(scenario, setup, phaseOf(options.placement));
  if (trial.outcome.boot.end == BootEnd::NoProgress) {
    throw FirmwareError(options.code + ": " + trial.outcome.problems.front());
  }
  trial.differences = differencesFromNative(sim::runNative(scenario), trial.outcome);
  trial.report = firmwareReport(scenario, trial.outcome, differenceTexts(trial.differences));
  return trial;
}

}  // namespace velkor::realcore
