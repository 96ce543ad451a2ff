// velkor-sim: runs the module against a board scenario and reports what it
// did: the path and why, the result, VelkorHob, CMOS and registers before
// and after, the trace and the debug messages. With --image it runs the
// firmware image itself in the emulator, and --stats adds what the
// emulator measured of each call. With --firmware it boots the scenario in
// a real PEI core (OVMF under QEMU) and compares it with the native run.
// --events renders the event records a kept boot left, and compare holds
// two reports against each other.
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
#include "sim/native/Run.h"
#include "sim/scenario/ScenarioJson.h"
#include "tools/common/CommandLine.h"
#include "tools/common/ExitCodes.h"
#include "tools/velkor-sim/EventsOutput.h"
#include "tools/velkor-sim/FirmwareChecks.h"
#include "tools/velkor-sim/FirmwareDebug.h"
#include "tools/velkor-sim/ImageRun.h"
#include "tools/velkor-sim/ReportComparison.h"
#include "tools/velkor-sim/ReportOutput.h"
#include "tools/velkor-sim/SimCommandLine.h"
#include "tools/velkor-sim/TrialFiles.h"

namespace {

constexpr const char* kExamples =
    "  velkor-sim scenarios/first-boot.json\n"
    "  velkor-sim scenarios/gate-closed.json --json\n"
    "  echo '{\"boot_mode\": \"BOOT_IN_RECOVERY_MODE\", \"variables\": {\"MonotonicCounter\": {}, \"Setup\": {}}}' | velkor-sim -\n"
    "  velkor-sim --image build/image/VelkorPei.efi --stats scenarios/first-boot.json\n"
    "  velkor-sim --image build/image/VelkorPei.efi --gdb 1234 scenarios/first-boot.json\n"
    "  velkor-sim --firmware /usr/share/OVMF/OVMF32_CODE_4M.secboot.fd --keep boot scenarios/gate-closed.json\n"
    "  velkor-sim --firmware /usr/share/OVMF/OVMF32_CODE_4M.secboot.fd --gdb 0 scenarios/gate-closed.json\n"
    "  velkor-sim --events boot/events.bin\n"
    "  velkor-sim compare native.json firmware.json\n";

// The version, the commit and the image a run would execute: the --image
// given, or else the module file that --firmware boots. A program without
// its files still tells its version, and says on stderr what it lacks.
int printVersion(const std::string& imagePath, const std::filesystem::path& programDir) {
  std::string image = imagePath;
  if (image.empty()) {
    const std::optional<velkor::tools::sim::TrialFiles> files = velkor::tools::sim::findTrialFiles(programDir);
    if (!files) {
      std::cout << velkor::tools::versionText("velkor-sim") << std::endl;
      velkor::tools::sim::refusal("no image to name: " + velkor::tools::sim::missingTrialFiles(programDir));
      return velkor::tools::kExitDone;
    }
    image = files->moduleFfs.string();
  }
  std::string digest;
  try {
    digest = velkor::formats::sha256Hex(velkor::formats::readFileBounded(image, velkor::formats::kMaxPeImageBytes));
  } catch (const velkor::formats::FormatError& e) {
    return velkor::tools::sim::refusal(e.what());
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
      velkor::tools::sim::printJson(velkor::realcore::firmwareJsonReport(scenario, trial.outcome, trial.differences));
    } else {
      std::cout << trial.report;
    }
    return trial.differences.empty() ? velkor::tools::kExitDone : velkor::tools::kExitDiffers;
  } catch (const velkor::realcore::FirmwareError& e) {
    return velkor::tools::sim::refusal(e.what());
  }
}

}  // namespace

int main(int argc, char** argv) {
  CLI::App app{"Runs the Velkor PEIM against a modelled board and reports what it did.\n"
               "With no scenario file it runs the built-in default: a normal boot, gate open, valid level."};
  velkor::tools::describeUsage(app, kExamples);
  app.allow_extras();
  bool version = false;
  app.add_flag("-V,--version", version,
               "Print the version, the commit it was built from and the sha256 of the image it would run");
  std::string scenarioPath;
  bool json = false;
  std::string deliveriesText;
  app.add_option("scenario", scenarioPath, "Board scenario as JSON (see scenarios/); - reads standard input")
      ->type_name("SCENARIO");
  app.add_flag("--json", json, "Print the report as JSON");
  CLI::Option* deliveriesOption =
      app.add_option("--deliveries", deliveriesText, "Times the trigger PPI is installed, 0 to 100 (overrides the "
                                                     "scenario)")
          ->type_name("COUNT");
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
  std::string gdbText;
  CLI::Option* gdbOption =
      app.add_option("--gdb", gdbText,
                     "With --image: serve gdb on 127.0.0.1:PORT (0: any free port), holding the run before the entry "
                     "point until gdb attaches. With --firmware: boot under QEMU's gdb stub there, held before the "
                     "first instruction, and print the gdb command that loads the module's symbols where the core "
                     "has it")
          ->type_name("PORT");
  velkor::realcore::TrialOptions firmwareOptions;
  firmwareOptions.vars = VELKOR_OVMF_VARS;
  firmwareOptions.qemu = "qemu-system-i386";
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
  std::string eventsPath;
  app.add_option("--events", eventsPath,
                 "Render the board PEIM's event records that a kept boot left (DIR/events.bin of --keep) as the "
                 "report's trace, with DIR/ports.log where it is there")
      ->type_name("EVENTS")
      ->excludes(image)
      ->excludes(firmware);
  CLI::App* compare = app.add_subcommand("compare", "Compare two --json reports as --firmware compares its boot with "
                                                    "the native run (exit 0: they agree, 4: they differ)");
  std::string comparedFirst, comparedSecond;
  compare->add_option("first", comparedFirst, "The first report")->type_name("A.json");
  compare->add_option("second", comparedSecond, "The report held against it")->type_name("B.json");
  compare->add_flag("--json", json, "Print the comparison as JSON");
  if (auto exit = velkor::tools::sim::parseSimCommandLine(app, argc, argv)) return *exit;
  const std::filesystem::path programDir = velkor::tools::sim::programDirectory();
  if (version) return printVersion(imagePath.empty() ? firmwareOptions.moduleFfs : imagePath, programDir);
  if (compare->parsed()) {
    if (comparedSecond.empty()) {
      return velkor::tools::sim::commandLineMistake("compare takes two reports: velkor-sim compare A.json B.json");
    }
    return velkor::tools::sim::compareReports(comparedFirst, comparedSecond, json);
  }

  std::optional<unsigned> deliveries;
  if (deliveriesOption->count() != 0) {
    const auto count = velkor::tools::sim::numberArgument("--deliveries", deliveriesText, 100, "a count",
                                                       "COUNT is 0 to 100");
    if (!count.value) return velkor::tools::sim::commandLineMistake(count.problem);
    deliveries = static_cast<unsigned>(*count.value);
  }
  std::optional<uint16_t> gdbPort;
  if (gdbOption->count() != 0 && imagePath.empty() && firmwareOptions.code.empty()) {
    return velkor::tools::sim::commandLineMistake("--gdb goes only with --image or --firmware");
  }
  if (gdbOption->count() != 0) {
    const auto port = velkor::tools::sim::numberArgument("--gdb", gdbText, 65535, "a port",
                                                      "PORT is 0 to 65535, 0 taking any free port");
    if (!port.value) return velkor::tools::sim::commandLineMistake(port.problem);
    gdbPort = static_cast<uint16_t>(*port.value);
  }
  if (!eventsPath.empty()) {
    if (!scenarioPath.empty()) {
      return velkor::tools::sim::commandLineMistake("--events renders records already made; it takes no scenario");
    }
    return velkor::tools::sim::printEvents(eventsPath, json);
  }

  velkor::sim::Scenario scenario;
  try {
    scenario = scenarioPath.empty()  ? velkor::sim::defaultScenario()
               : scenarioPath == "-" ? velkor::sim::loadScenarioStream(std::cin)
                                     : velkor::sim::loadScenarioFile(scenarioPath);
  } catch (const velkor::sim::ScenarioError& e) {
    return velkor::tools::sim::refusal(e.what());
  }
  if (deliveries) scenario.deliveries = *deliveries;
  if (!firmwareOptions.code.empty()) {
    if (scenarioPath != "-") firmwareOptions.scenarioFile = scenarioPath;
    firmwareOptions.placement = beforeMemory ? velkor::realcore::Placement::BeforeMemory
                                             : velkor::realcore::Placement::AfterMemory;
    const std::optional<velkor::tools::sim::TrialFiles> files = velkor::tools::sim::findTrialFiles(programDir);
    if (!files) return velkor::tools::sim::refusal("--firmware: " + velkor::tools::sim::missingTrialFiles(programDir));
    if (firmwareOptions.moduleFfs.empty()) firmwareOptions.moduleFfs = files->moduleFfs.string();
    firmwareOptions.boardFfs = files->boardFfs.string();
    if (const auto problem =
            velkor::tools::sim::firmwareTrialProblem(scenario, firmwareOptions.placement, firmwareOptions.vars)) {
      return velkor::tools::sim::refusal(*problem);
    }
    firmwareOptions.gdbPort = gdbPort;
    firmwareOptions.moduleDebug = velkor::tools::sim::moduleDebugFor(
        (firmwareOptions.moduleInImage ? files->moduleFfs.string() : firmwareOptions.moduleFfs));
    firmwareOptions.onGdbHold = velkor::tools::sim::tellGdbHold;
    return runInFirmware(scenario, firmwareOptions, json);
  }

  const velkor::tools::sim::ReportOptions report{json, stats};
  if (!imagePath.empty()) return velkor::tools::sim::runImage(scenario, imagePath, mapPath, report, gdbPort);
  return velkor::tools::sim::printReport(scenario, {velkor::sim::runNative(scenario), {}}, report);
}
