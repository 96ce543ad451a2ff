// Our TE image and FFS files against what the platform's own BaseTools
// (GenFw, GenSec, GenFfs, as built with the EDK2 platform) make of the same
// VelkorPei.efi, run as the platform build runs them for our FDF rules.
// They must be equal byte for byte but for the fields each row lists, where
// ours differs by choice:
// - the FFS files carry a computed data checksum under the checksum
//   attribute (0x40), where GenFfs without -s writes the fixed 0xAA; the
//   header checksum follows from both;
// - GenFw clears the time stamps of the debug directory's entries and the
//   type of its Repro entry; ours keep the link's, a hash of the image's
//   contents, which names the build exactly.
#include <gtest/gtest.h>

#include <functional>
#include <regex>

#include "formats/Bytes.h"
#include "formats/FfsLayout.h"
#include "formats/FileIo.h"
#include "formats/Limits.h"
#include "formats/TeImage.h"
#include "tests/support/ProgramRun.h"

namespace velkor::image_test {
namespace {

using formats::Bytes;
using formats::ByteView;
using test::ScratchDirectory;

const std::string kImageDir = VELKOR_IMAGE_DIR;
const std::string kTools = VELKOR_BASETOOLS;

Bytes readFile(const std::string& path) { return formats::readFileBounded(path, formats::kMaxFlashImageBytes); }

// Runs one BaseTools program; a failure stops the test with its output.
void runTool(const std::string& tool, std::vector<std::string> args) {
  args.insert(args.begin(), kTools + "/" + tool);
  const test::ProgramResult r = test::runProgram(args);
  ASSERT_TRUE(r.exited && r.exitCode == 0) << tool << " failed (" << r.exitCode << "):\n" << r.both();
}

// The Align= of the image line of one of our rules, as GenFds hands it to
// GenFfs: Auto becomes 0, which makes GenFfs read the image's own.
std::string ruleAlignment(const std::string& rule, const std::string& sectionType) {
  const std::string text = test::fileText(kImageDir + "/" + rule);
  std::smatch match;
  const std::regex line("\\n\\s*" + sectionType + "\\s+" + sectionType + "\\s+Align=(\\w+)");
  if (!std::regex_search(text, match, line)) {
    ADD_FAILURE() << rule << " has no " << sectionType << " line with an alignment:\n" << text;
    return "0";
  }
  return match[1] == "Auto" ? "0" : match[1].str();
}

// A field where our file may differ; `theirs`, when not empty, is what the
// tool must have written there.
struct Choice {
  std::string what;
  std::size_t offset = 0;
  std::size_t size = 0;
  Bytes theirs;
};

// The checksum attribute: ours checksums the data, GenFfs writes 0xAA.
std::vector<Choice> checksumChoices(ByteView ours) {
  const auto attributes = static_cast<std::uint8_t>(ours[formats::ffs::kFileAttributes] & ~formats::ffs::kFileChecksummed);
  return {{"header checksum", formats::ffs::kFileHeaderChecksum, 1, {}},
          {"data checksum", formats::ffs::kFileDataChecksum, 1, {formats::ffs::kFileFixedChecksum}},
          {"attributes", formats::ffs::kFileAttributes, 1, {attributes}}};
}

// The debug entries' time stamps, and the Repro entry's type, which GenFw clears.
std::vector<Choice> debugChoices(ByteView ours) {
  constexpr std::size_t kEntrySize = 28, kTimeStamp = 4, kType = 12;
  constexpr std::uint32_t kRepro = 16;
  const formats::TeHeaders te = formats::parseTeImage(ours);
  const std::size_t at = te.debug.rva - te.strippedSize + formats::kTeHeaderSize;
  std::vector<Choice> choices;
  for (std::size_t entry = at; entry + kEntrySize <= at + te.debug.size; entry += kEntrySize) {
    choices.push_back({"debug entry time stamp", entry + kTimeStamp, 4, Bytes(4, 0)});
    if (formats::ByteReader(ours).u32(entry + kType, "debug entry type") == kRepro) {
      choices.push_back({"Repro entry type", entry + kType, 4, Bytes(4, 0)});
    }
  }
  return choices;
}

struct Comparison {
  const char* name;
  const char* ours;  // in the image folder
  // Runs the tools in the scratch folder; returns the path of what they made.
  std::function<std::string(const ScratchDirectory&)> make;
  std::function<std::vector<Choice>(ByteView)> choices;
};

// GenFfs over the sections GenFds makes for our rules, the image section
// given by the caller.
std::string peimFile(const ScratchDirectory& s, const std::string& imageSection, const std::string& alignment) {
  const std::string dir = s.path().string() + "/";
  runTool("GenSec", {"-s", "EFI_SECTION_PEI_DEPEX", "-o", dir + "depex.sec", kImageDir + "/VelkorPei.depex"});
  runTool("GenSec", {"-s", "EFI_SECTION_USER_INTERFACE", "-n", "VelkorPei", "-o", dir + "ui.sec"});
  runTool("GenSec", {"-s", "EFI_SECTION_VERSION", "-n", VELKOR_VERSION, "-o", dir + "version.sec"});
  runTool("GenFfs", {"-t", "EFI_FV_FILETYPE_PEIM", "-g", VELKOR_FILE_GUID, "-o", dir + "file.ffs", "-i",
                     dir + "depex.sec", "-i", imageSection, "-n", alignment, "-i", dir + "ui.sec", "-i",
                     dir + "version.sec"});
  return dir + "file.ffs";
}

const Comparison kComparisons[] = {
    {"te_image", "VelkorPei.te",
     [](const ScratchDirectory& s) {
       const std::string te = s.path().string() + "/VelkorPei.te";
       runTool("GenFw", {"-t", "-o", te, kImageDir + "/VelkorPei.efi"});
       return te;
     },
     debugChoices},
    {"pe32_file", "VelkorPei.ffs",
     [](const ScratchDirectory& s) {
       const std::string section = s.path().string() + "/image.sec";
       runTool("GenSec", {"-s", "EFI_SECTION_PE32", "-o", section, kImageDir + "/VelkorPei.efi"});
       return peimFile(s, section, ruleAlignment("VelkorPeiRule.fdf.inc", "PE32"));
     },
     checksumChoices},
    // Our TE image in the TE section, so that only the file's own fields
    // can differ here.
    {"te_file", "VelkorPeiTe.ffs",
     [](const ScratchDirectory& s) {
       const std::string section = s.path().string() + "/image.sec";
       runTool("GenSec", {"-s", "EFI_SECTION_TE", "-o", section, kImageDir + "/VelkorPei.te"});
       return peimFile(s, section, ruleAlignment("VelkorPeiTeRule.fdf.inc", "TE"));
     },
     checksumChoices},
};

void PrintTo(const Comparison& c, std::ostream* out) { *out << c.ours; }

class MatchesBaseTools : public ::testing::TestWithParam<Comparison> {};

TEST_P(MatchesBaseTools, ButForTheListedChoices) {
  const Comparison& c = GetParam();
  ScratchDirectory scratch;
  const std::string made = c.make(scratch);
  if (HasFatalFailure()) return;
  const Bytes theirs = readFile(made);
  const Bytes ours = readFile(kImageDir + "/" + c.ours);
  ASSERT_EQ(ours.size(), theirs.size()) << c.ours << " against the tools' " << made;

  const std::vector<Choice> choices = c.choices(ours);
  for (std::size_t i = 0; i < ours.size(); ++i) {
    if (ours[i] == theirs[i]) continue;
    const bool chosen = std::any_of(choices.begin(), choices.end(),
                                    [&](const Choice& f) { return i >= f.offset && i < f.offset + f.size; });
    EXPECT_TRUE(chosen) << c.ours << " differs at " << i << ": ours " << int{ours[i]} << ", the tools' "
                        << int{theirs[i]};
  }
  for (const Choice& f : choices) {
    if (f.theirs.empty()) continue;
    const Bytes written(theirs.begin() + static_cast<std::ptrdiff_t>(f.offset),
                        theirs.begin() + static_cast<std::ptrdiff_t>(f.offset + f.size));
    EXPECT_EQ(written, f.theirs) << f.what << " at " << f.offset << " as the tools wrote it";
  }
}

INSTANTIATE_TEST_SUITE_P(Files, MatchesBaseTools, ::testing::ValuesIn(kComparisons),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace velkor::image_test
