// Checks of a firmware trial before it starts.
#include "tools/velkor-sim/FirmwareChecks.h"

#include "formats/FfsLayout.h"
#include "formats/FileIo.h"
#include "formats/FormatError.h"
#include "formats/Limits.h"
#include "formats/Volume.h"
#include "sim/model/Status.h"

namespace velkor::tools::sim {

namespace {

// A VARS image is a volume of the variable store's file system; a volume of
// FFS files is firmware code, which QEMU would map as the variable store
// and the boot would read nothing from.
std::optional<std::string> varsProblem(const std::string& path) {
  std::vector<std::uint8_t> bytes;
  try {
    bytes = formats::readFileBounded(path, formats::kMaxFlashImageBytes);
  } catch (const formats::FormatError& e) {
    return e.what();
  }
  const formats::ByteView data(bytes.data(), bytes.size());
  if (!formats::startsWithVolume(data)) return std::nullopt;
  const formats::Guid fileSystem = formats::Guid::at(data, formats::ffs::kVolumeFileSystemGuid, "the volume's file system");
  if (fileSystem == formats::ffs::kFfs2FileSystem || fileSystem == formats::ffs::kFfs3FileSystem) {
    return "--vars " + path + ": a CODE image (a volume of firmware files), not a variable store; give the VARS "
           "image that goes with the CODE image, e.g. /usr/share/OVMF/OVMF32_VARS_4M.fd";
  }
  return std::nullopt;
}

}  // namespace

std::optional<std::string> firmwareTrialProblem(const velkor::sim::Scenario& scenario, realcore::Placement placement,
                                                const std::string& varsPath) {
  // The board PEIM serves the module's calls, not the core's own services:
  // NotifyPpi is the core's, and it does not fail.
  if (EFI_ERROR(scenario.notifyPpiStatus)) {
    return "a real PEI core's NotifyPpi cannot be made to fail (" + velkor::sim::statusText(scenario.notifyPpiStatus) +
           "): run the scenario without --firmware";
  }
  // After memory the firmware's own variable PEIM has run, and the board
  // PEIM cannot take its PPI away; before memory it has not.
  if (!scenario.variablePpi && placement == realcore::Placement::AfterMemory) {
    return "the scenario has no variable PPI, which a boot after memory cannot give: the firmware has installed its "
           "own by then; boot it with --before-memory";
  }
  return varsProblem(varsPath);
}

}  // namespace velkor::tools::sim
