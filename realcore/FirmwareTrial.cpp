// One scenario in the real PEI core, from a stock image to a report.
#include "realcore/FirmwareTrial.h"

#include <filesystem>

#include "realcore/FirmwareError.h"
#include "realcore/FirmwareReport.h"
#include "realcore/NativeComparison.h"
#include "sim/Run.h"

namespace velkor::realcore {

namespace {

// The prepared image, removed when the trial is over.
class TrialImage {
 public:
  TrialImage() {
    std::string pattern = (std::filesystem::temp_directory_path() / "velkor-trial-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) throw FirmwareError("cannot make a scratch directory");
    dir_ = pattern;
  }
  ~TrialImage() {
    std::error_code ignored;
    std::filesystem::remove_all(dir_, ignored);
  }
  TrialImage(const TrialImage&) = delete;
  TrialImage& operator=(const TrialImage&) = delete;
  std::string path() const { return (dir_ / "code.fd").string(); }

 private:
  std::filesystem::path dir_;
};

}  // namespace

Trial tryInFirmware(const sim::Scenario& scenario, const TrialOptions& options) {
  QemuSetup setup;
  setup.vars = readVarsImage(options.vars.empty() ? VELKOR_OVMF_VARS : options.vars);
  TrialImage image;
  prepareFlashImage(options.code, {VELKOR_PEI_FFS, VELKOR_BOARD_FFS}, options.placement, image.path());
  setup.qemu = options.qemu.empty() ? VELKOR_QEMU : options.qemu;
  setup.flashImage = image.path();
  Trial trial;
  trial.outcome = runInFirmware(scenario, setup, phaseOf(options.placement));
  trial.differences = differencesFromNative(sim::runNative(scenario), trial.outcome);
  trial.report = firmwareReport(scenario, trial.outcome, differenceTexts(trial.differences));
  return trial;
}

}  // namespace velkor::realcore
