// velkor-sim: runs the module against a board scenario and reports what it
// did: the path and why, the result, VelkorHob, CMOS and registers before
// and after, the trace and the debug messages. With --image it runs the
// firmware image itself in the emulator, and --stats adds what the
// emulator measured of each call. With --firmware it boots the scenario in
// a real PEI core (OVMF under QEMU) and compares it with the native run.
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <optional>
#include <string>

#include <CLI/CLI.hpp>

#include "formats/FileIo.h"
#include "formats/FormatError.h"
#include "formats/Limits.h"
#include "formats/OutsideText.h"
#include "formats/Sha256.h"
#include "realcore/FirmwareError.h"
#include "realcore/FirmwareJson.h"
#include "realcore/FirmwareTrial.h"
#include "sim/Run.h"
#include "sim/ScenarioJson.h"
#include "tools/common/CommandLine.h"
#include "tools/common/ExitCodes.h"
#include "tools/velkor-sim/FirmwareDebug.h"
#include "tools/velkor-sim/ImageRun.h"
#include "tools/velkor-sim/ReportOutput.h"

namespace {

using velkor::tools::kExitRefused;

constexpr const char* kExamples =
    "  velkor-sim scenarios/first-boot.json\n"
    "  velkor-sim scenarios/gate-closed.json --json\n"
    "  echo '{\"boot_mode\": \"BOOT_IN_RECOVERY_MODE\", \"variables\": {\"MonotonicCounter\": {}, \"Setup\": {}}}' | velkor-sim -\n"
    "  velkor-sim --image build/image/VelkorPei.efi --stats scenarios/first-boot.json\n"
    "  velkor-sim --image build/image/VelkorPei.efi --gdb 1234 scenarios/first-boot.json\n"
    "  velkor-sim --firmware /usr/share/OVMF/OVMF32_CODE_4M.secboot.fd --keep boot scenarios/gate-closed.json\n"
    "  velkor-sim --firmware /usr/share/OVMF/OVMF32_CODE_4M.secboot.fd --gdb 0 scenarios/gate-closed.json\n";

// The directory velkor-sim runs from, where the FFS files of a trial lie
// beside it.
std::filesystem::path programDirectory() {
  std::error_code error;
  const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
  return error ? std::filesystem::path() : self.parent_path();
}

// The version, the commit and the image a run would execute: the --image
// given, or else the module file that --firmware boots.
int printVersion(const std::string& imagePath, const std::string& moduleFfs) {
  const std::string image = imagePath.empty() ? moduleFfs : imagePath;
  std::string digest;
  try {
    digest = velkor::formats::sha256Hex(velkor::formats::readFileBounded(image, velkor::formats::kMaxPeImageBytes));
  } catch (const velkor::formats::FormatError& e) {
    std::fprintf(stderr, "velkor-sim: %s\n", e.what());
    return kExitRefused;
  }
  std::cout << velkor::tools::versionText("velkor-sim") << "\nimage " << image << " sha256 " << digest << "\n";
  return velkor::tools::kExitDone;
}

// Boots the scenario in the real PEI core and prints the comparison with
// the native run.
int runInFirmware(const velkor::sim::Scenario& scenario, const velkor::realcore::TrialOptions& options, bool json) {
  try {
    const velkor::realcore::Trial trial = velkor::realcore::tryInFirmware(scenario, options);
    if (json) {
      velkor::simtool::printJson(velkor::realcore::firmwareJsonReport(scenario, trial.outcome, trial.differences));
    } else {
      std::cout << trial.report;
    }
    return trial.differences.empty() ? velkor::tools::kExitDone : velkor::tools::kExitDiffers;
  } catch (const velkor::realcore::FirmwareError& e) {
    std::fprintf(stderr, "velkor-sim: %s\n", velkor::formats::terminalText(e.what()).c_str());
    return kExitRefused;
  }
}

}  // namespace

int main(int argc, char** argv) {
  CLI::App app{"Runs the Velkor PEIM against a modelled board and reports what it did.\n"
               "With no scenario file it runs the built-in default: a normal boot, gate open, valid level."};
  velkor::tools::describeUsage(app, kExamples);
  bool version = false;
  app.add_flag("-V,--version", version,
               "Print the version, the commit it was built from and the sha256 of the image it would run");
  std::string scenarioPath;
  bool json = false;
  std::optional<unsigned> deliveries;
  app.add_option("scenario", scenarioPath, "Board scenario as JSON (see scenarios/); - reads standard input")
      ->type_name("SCENARIO");
  app.add_flag("--json", json, "Print the report as JSON");
  app.add_option("--deliveries", deliveries, "Times the trigger PPI is installed, 0 to 100 (overrides the scenario)")
      ->type_name("COUNT")
      ->check(CLI::Range(0u, 100u));
  std::string imagePath, mapPath;
  bool stats = false;
  CLI::Option* image =
      app.add_option("--image", imagePath, "Run this firmware image (VelkorPei.efi) in the emulator instead of the "
                                           "module compiled for the host")
          ->type_name("EFI");
  app.add_option("--map", mapPath, "The image's link map (default: the image's path ending in .map)")
      ->type_name("MAP")
      ->needs(image);
  app.add_flag("--stats", stats, "With --image: instructions and peak stack of each call into the image")
      ->needs(image);
  std::optional<uint16_t> gdbPort;
  app.add_option("--gdb", gdbPort,
                 "With --image: serve gdb on 127.0.0.1:PORT (0: any free port), holding the run before the entry "
                 "point until gdb attaches. With --firmware: boot under QEMU's gdb stub there, held before the "
                 "first instruction, and print the gdb command that loads the module's symbols where the core "
                 "has it")
      ->type_name("PORT");
  velkor::realcore::TrialOptions firmwareOptions;
  firmwareOptions.vars = VELKOR_OVMF_VARS;
  firmwareOptions.qemu = "qemu-system-i386";
  const std::filesystem::path here = programDirectory();
  firmwareOptions.moduleFfs = (here / velkor::realcore::kModuleFfsName).string();
  firmwareOptions.boardFfs = (here / velkor::realcore::kBoardFfsName).string();
  bool beforeMemory = false;
  CLI::Option* firmware =
      app.add_option("--firmware", firmwareOptions.code,
                     "Boot the scenario in this OVMF CODE image's PEI core under QEMU (e.g. "
                     "/usr/share/OVMF/OVMF32_CODE_4M.secboot.fd) and compare it with the native run")
          ->type_name("CODE_FD")
          ->excludes(image);
  app.add_flag("--before-memory", beforeMemory, "With --firmware: dispatch the module before memory (a-priori file)")
      ->needs(firmware);
  app.add_option("--vars", firmwareOptions.vars, "With --firmware: the VARS image to copy (default: Debian's)")
      ->type_name("VARS_FD")
      ->needs(firmware);
  app.add_option("--keep", firmwareOptions.keep,
                 "With --firmware: leave the flash image, the board's scenario file, the logs and boot.sh, the "
                 "boot's QEMU command line, in DIR (made if missing)")
      ->type_name("DIR")
      ->needs(firmware);
  app.add_option("--ffs", firmwareOptions.moduleFfs,
                 "With --firmware: boot this FFS file of the module (the TE file, the unoptimised image's, your own) "
                 "instead of the shipped PE32 one; gdb takes the VelkorPei.debug beside it")
      ->type_name("FILE")
      ->needs(firmware);
  app.add_flag("--module-in-image", firmwareOptions.moduleInImage,
               "With --firmware: the CODE image holds the module already; boot it as it is, putting in only the "
               "board PEIM")
      ->needs(firmware)
      ->excludes("--ffs");
  if (auto exit = velkor::tools::parseCommandLine(app, argc, argv, "velkor-sim")) return *exit;
  if (gdbPort && imagePath.empty() && firmwareOptions.code.empty()) {
    std::fprintf(stderr, "velkor-sim: error: --gdb requires --image or --firmware (see --help)\n");
    return velkor::tools::kExitUsage;
  }
  if (version) return printVersion(imagePath, firmwareOptions.moduleFfs);

  velkor::sim::Scenario scenario;
  try {
    scenario = scenarioPath.empty()  ? velkor::sim::defaultScenario()
               : scenarioPath == "-" ? velkor::sim::loadScenarioStream(std::cin)
                                     : velkor::sim::loadScenarioFile(scenarioPath);
  } catch (const velkor::sim::ScenarioError& e) {
    std::fprintf(stderr, "velkor-sim: %s\n", e.what());
    return kExitRefused;
  }
  if (deliveries) scenario.deliveries = *deliveries;
  if (!firmwareOptions.code.empty()) {
    firmwareOptions.placement = beforeMemory ? velkor::realcore::Placement::BeforeMemory
                                             : velkor::realcore::Placement::AfterMemory;
    firmwareOptions.gdbPort = gdbPort;
    firmwareOptions.moduleDebug = velkor::simtool::moduleDebugFor(
        firmwareOptions.moduleInImage ? (here / velkor::realcore::kModuleFfsName).string() : firmwareOptions.moduleFfs);
    firmwareOptions.onGdbHold = velkor::simtool::tellGdbHold;
    return runInFirmware(scenario, firmwareOptions, json);
  }

  const velkor::simtool::ReportOptions report{json, stats};
  if (!imagePath.empty()) return velkor::simtool::runImage(scenario, imagePath, mapPath, report, gdbPort);
  return velkor::simtool::printReport(scenario, {velkor::sim::runNative(scenario), {}}, report);
}
