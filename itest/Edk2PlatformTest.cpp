// The module and the companion board PEIM built into an EDK2 platform
// (OvmfPkgIa32 DEBUG from Debian's edk2 source) by the README's steps, once
// with the PE32 rule and once with the TE rule: the file the platform's
// build made holds one image section of that form, aligned to run in place,
// and in that build's DEBUG PEI core the module is loaded without an
// assertion and every scenario agrees with the native run.
#include <gtest/gtest.h>

#include <algorithm>
#include <regex>

#include "formats/FfsFile.h"
#include "formats/FfsLayout.h"
#include "formats/FileIo.h"
#include "formats/Limits.h"
#include "formats/PeImage.h"
#include "formats/Sections.h"
#include "formats/TeImage.h"
#include "realcore/FirmwareReport.h"
#include "realcore/FirmwareRun.h"
#include "realcore/NativeComparison.h"
#include "sim/native/Run.h"
#include "sim/scenario/ScenarioJson.h"
#include "tests/support/PolicyPromises.h"

namespace velkor::realcore {
namespace {

using namespace formats;

struct Platform {
  const char* form;
  const char* dir;  // what the integration left: flash images and the build's FFS files
  std::uint8_t imageSection;
};

const Platform kPe32 = {"pe32", VELKOR_EDK2_PE32_DIR, ffs::kSectionPe32};
const Platform kTe = {"te", VELKOR_EDK2_TE_DIR, ffs::kSectionTe};

void PrintTo(const Platform& p, std::ostream* out) { *out << p.form; }

std::string inDir(const Platform& p, const char* file) { return std::string(p.dir) + "/" + file; }

// Where the module's PEIMs run when the FDF lists them after the
// platform's own in its PEI volume: after PlatformPei has installed memory.
constexpr const char* kPhase = "after memory";

class PlatformFile : public ::testing::TestWithParam<Platform> {};

TEST_P(PlatformFile, HoldsOneImageSectionOfItsFormAlignedToRunInPlace) {
  const Bytes file = readFileBounded(inDir(GetParam(), "VelkorPei.ffs"), kMaxFlashImageBytes);
  const FileHeader header = readFileHeader(file, 0, 0x00, false, "VelkorPei.ffs");
  const ByteView data = fileData(file, header);
  std::vector<SectionInfo> images;
  for (const SectionInfo& s : readSections(data, "VelkorPei.ffs")) {
    if (s.type == ffs::kSectionPe32 || s.type == ffs::kSectionTe) images.push_back(s);
  }
  ASSERT_EQ(images.size(), 1u) << "image sections in the file the build made";
  EXPECT_EQ(images[0].type, GetParam().imageSection);

  const ByteView image = sectionData(data, images[0]);
  std::int64_t base = static_cast<std::int64_t>(images[0].dataOffset());
  if (images[0].type == ffs::kSectionTe) base += parseTeImage(image).baseOffset();
  const std::uint32_t alignment =
      parsePeImage(readFileBounded(VELKOR_IMAGE_EFI, kMaxPeImageBytes)).sectionAlignment;
  EXPECT_EQ(base % alignment, 0) << "the image's base from the file's data";
  EXPECT_GE(header.dataAlignment(), alignment) << "the data alignment the file declares";
}

INSTANTIATE_TEST_SUITE_P(Forms, PlatformFile, ::testing::Values(kPe32, kTe),
                         [](const auto& info) { return std::string(info.param.form); });

struct PlatformCase {
  const char* scenario;
  Platform platform;
};

void PrintTo(const PlatformCase& c, std::ostream* out) { *out << c.scenario << " " << c.platform.form; }

class PlatformAgreesWithNative : public ::testing::TestWithParam<PlatformCase> {};

TEST_P(PlatformAgreesWithNative, Scenario) {
  const PlatformCase& c = GetParam();
  const sim::Scenario scenario =
      sim::loadScenarioFile(std::string(VELKOR_SCENARIO_DIR) + "/" + c.scenario + ".json");
  QemuSetup setup;
  setup.qemu = VELKOR_QEMU;
  setup.flashImage = inDir(c.platform, "OVMF_CODE.fd");
  setup.vars = readVarsImage(inDir(c.platform, "OVMF_VARS.fd"));
  const FirmwareOutcome outcome = runInFirmware(scenario, setup, kPhase);
  const sim::RunResult native = sim::runNative(scenario);
  const std::vector<std::string> differences = compareWithNative(native, outcome);
  EXPECT_TRUE(differences.empty()) << firmwareReport(scenario, outcome, differences);
  // One board core plays both runs: the run they agree on must keep the
  // board's promises too (stated for one delivery).
  if (scenario.deliveries <= 1) {
    for (const std::string& broken : test::brokenPromises(scenario, native)) ADD_FAILURE() << broken;
  }

  // The DEBUG core names the image by its CodeView entry, with the
  // extension it loads from.
  const std::regex loading(R"(Loading PEIM at 0x[0-9A-Fa-f]+ EntryPoint=0x[0-9A-Fa-f]+ VelkorPei\.efi)");
  EXPECT_TRUE(std::regex_search(outcome.console, loading)) << outcome.console;
  EXPECT_EQ(outcome.console.find("ASSERT"), std::string::npos) << outcome.console;
}

std::string caseName(const ::testing::TestParamInfo<PlatformCase>& info) {
  std::string name = std::string(info.param.platform.form) + "_";
  for (const char* c = info.param.scenario; *c != 0; ++c) name += *c == '-' ? '_' : *c;
  return name;
}

// The scenarios a real core can play after memory, in the PE32 form; the
// TE form with the paths that write the controller and CMOS.
INSTANTIATE_TEST_SUITE_P(
    Forms, PlatformAgreesWithNative,
    ::testing::Values(PlatformCase{"normal-level-recorded", kPe32}, PlatformCase{"gate-closed", kPe32},
                      PlatformCase{"first-boot", kPe32}, PlatformCase{"recovery-boot", kPe32},
                      PlatformCase{"setup-missing", kPe32}, PlatformCase{"smbus-ppi-missing", kPe32},
                      PlatformCase{"smbus-all-fail", kPe32}, PlatformCase{"normal-level-recorded", kTe},
                      PlatformCase{"first-boot", kTe}),
    caseName);

}  // namespace
}  // namespace velkor::realcore
