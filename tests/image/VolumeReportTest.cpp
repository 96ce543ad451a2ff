// The firmware volumes as UEFIExtract reports them: our PEIM under its
// file GUID with the depex, image, UI and version sections (a raw pad
// section before the image aligning it), valid checksums, and nothing to
// warn about, its declared alignment included. Once for the PE32 volume and once
// for the TE one.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/image/ToolText.h"
#include "tests/support/ProgramRun.h"

namespace velkor::image_test {
namespace {

namespace fs = std::filesystem;

struct Volume {
  const char* name;
  const char* file;
  const char* imageSection;  // the report's subtype of the image section
  const char* signatureField;
  const char* signature;
  const char* subsystem;  // as the image section's info prints it
};

// UEFIExtract reads every input as a whole flash image, whose top volume
// holds the reset vector file; a volume with one PEIM has none, and this
// is the one remark it then makes.
void PrintTo(const Volume& volume, std::ostream* out) { *out << volume.name; }

const std::string kNoResetVectorRemark = "parse: not a single Volume Top File is found, the image may be corrupted";

std::string upper(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::toupper(c); });
  return text;
}

// The report's rows as "Type|Subtype|Name" with the column padding gone.
std::vector<std::string> reportRows(const std::string& report) {
  std::vector<std::string> rows;
  for (const std::string& line : splitLines(report)) {
    std::vector<std::string> cells;
    std::size_t start = 0;
    while (start <= line.size()) {
      std::size_t bar = line.find('|', start);
      std::string cell = line.substr(start, bar == std::string::npos ? std::string::npos : bar - start);
      cell.erase(0, cell.find_first_not_of(' '));
      cell.erase(cell.find_last_not_of(' ') + 1);
      cells.push_back(cell);
      if (bar == std::string::npos) break;
      start = bar + 1;
    }
    if (cells.size() >= 6) {
      std::string row = cells[0] + "|" + cells[1] + "|" + cells[5];
      for (std::size_t i = 6; i < cells.size(); ++i) row += "|" + cells[i];
      rows.push_back(row);
    }
  }
  return rows;
}

class VolumeReport : public ::testing::TestWithParam<Volume> {
 protected:
  void SetUp() override {
    fs::path volume = scratch_.path() / GetParam().file;
    fs::copy_file(fs::path(VELKOR_IMAGE_DIR) / GetParam().file, volume);
    test::ProgramResult result = test::runProgram({UEFIEXTRACT, volume.string(), "all"});
    ASSERT_EQ(result.exitCode, 0) << result.both();
    remarks_ = splitLines(result.both());
    report_ = readText(volume.string() + ".report.txt");
    for (const auto& entry : fs::recursive_directory_iterator(volume.string() + ".dump")) {
      if (entry.path().filename() == "info.txt") infos_.push_back(readText(entry.path()));
    }
  }

  // The info text of the first tree item of that type and subtype.
  std::string info(const std::string& type, const std::string& subtype) const {
    for (const std::string& text : infos_) {
      if (fieldValue(text, "Type") == type && fieldValue(text, "Subtype") == subtype) return text;
    }
    return "";
  }

  test::ScratchDirectory scratch_;
  std::vector<std::string> remarks_;
  std::string report_;
  std::vector<std::string> infos_;
};

TEST_P(VolumeReport, ListsThePeimWithItsSectionsInOrder) {
  std::vector<std::string> rows = reportRows(report_);
  std::string fileRow = "File|PEI module|-- " + upper(VELKOR_FILE_GUID) + "|VelkorPei";
  auto file = std::find(rows.begin(), rows.end(), fileRow);
  ASSERT_NE(file, rows.end()) << report_;
  std::vector<std::string> sections(file + 1, std::min(file + 6, rows.end()));
  std::vector<std::string> expected = {
      "Section|PEI dependency|--- PEI dependency section",
      "Section|Raw|--- Raw section",
      std::string("Section|") + GetParam().imageSection + "|--- " + GetParam().imageSection + " section",
      "Section|UI|--- UI section",
      "Section|Version|--- Version section",
  };
  EXPECT_EQ(sections, expected) << report_;
}

TEST_P(VolumeReport, FindsNothingToWarnAbout) {
  for (const std::string& remark : remarks_) {
    if (!remark.empty()) {
      EXPECT_EQ(remark, kNoResetVectorRemark);
    }
  }
  for (const std::string& text : infos_) EXPECT_EQ(text.find("invalid"), std::string::npos) << text;
  std::string volume = info("Volume", "FFSv2");
  EXPECT_EQ(fieldValue(volume, "Erase polarity"), "1");
  EXPECT_TRUE(fieldValue(volume, "Checksum").ends_with(", valid")) << volume;
  std::string file = info("File", "PEI module");
  EXPECT_TRUE(fieldValue(file, "Header checksum").ends_with(", valid")) << file;
  EXPECT_TRUE(fieldValue(file, "Data checksum").ends_with(", valid")) << file;
  EXPECT_EQ(fieldValue(file, "State"), "F8h") << "not header and data valid under erase polarity 1";
}

TEST_P(VolumeReport, SectionsHoldTheDepexImageNameAndVersion) {
  std::string depex = info("Section", "PEI dependency");
  EXPECT_NE(depex.find("Parsed expression:\nTRUE\nEND"), std::string::npos) << depex;
  std::string image = info("Section", GetParam().imageSection);
  EXPECT_EQ(fieldValue(image, GetParam().signatureField), GetParam().signature) << image;
  EXPECT_EQ(fieldValue(image, "Machine type"), "x86");
  EXPECT_EQ(fieldValue(image, "Subsystem"), GetParam().subsystem);
  test::ProgramResult headers = test::runProgram({LLVM_READOBJ, "--file-headers", VELKOR_IMAGE_DIR "/VelkorPei.efi"});
  char entry[24];
  std::snprintf(
      entry, sizeof(entry), "%llXh",
      static_cast<unsigned long long>(std::stoull(fieldValue(headers.both(), "AddressOfEntryPoint"), nullptr, 16)));
  EXPECT_EQ(fieldValue(image, "Address of entry point"), entry) << "the packaged image's entry point moved";
  EXPECT_EQ(fieldValue(info("Section", "UI"), "Text"), "VelkorPei");
  EXPECT_EQ(fieldValue(info("Section", "Version"), "Version string"), VELKOR_VERSION);
}

INSTANTIATE_TEST_SUITE_P(Volumes, VolumeReport,
                         ::testing::Values(Volume{"Pe32", "VelkorPei.fv", "PE32 image", "DOS signature", "5A4Dh",
                                                  "000Bh"},
                                           Volume{"Te", "VelkorPeiTe.fv", "TE image", "Signature", "5A56h", "0Bh"}),
                         [](const ::testing::TestParamInfo<Volume>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace velkor::image_test
