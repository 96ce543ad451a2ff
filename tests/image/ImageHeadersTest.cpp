// VelkorPei.efi, shipped and built for debugging, as llvm-readobj reports
// it: an i386 EFI boot-service driver entered at _ModuleEntryPoint,
// relocatable, with no imports and no writable data.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "tests/image/ImagesUnderTest.h"
#include "tests/image/ToolReports.h"
#include "tests/image/ToolText.h"
#include "tests/support/ProgramRun.h"

namespace velkor::image_test {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

// llvm-readobj's report on each image, made once per program.
const test::ProgramResult& readobjReport(const std::string& directory) {
  // The function-local map lives until the program ends and is keyed by the directory string.
  // Adding to a std::map leaves references to its other entries valid, so a result handed out
  // earlier survives a later insertion. A run that failed is kept as well and is not tried again.
  static std::map<std::string, test::ProgramResult> reports;
  auto found = reports.find(directory);
  if (found == reports.end()) {
    found = reports
                .emplace(directory, test::runProgram({LLVM_READOBJ, "--file-headers", "--sections", "--coff-imports",
                                                      "--coff-basereloc", directory + "/VelkorPei.efi"}))
                .first;
  }
  return found->second;
}

class ImageHeaders : public ::testing::TestWithParam<ImageUnderTest> {
 protected:
  void SetUp() override {
    const test::ProgramResult& result = readobjReport(GetParam().directory);
    // A fatal failure in SetUp makes GoogleTest skip the test body, so no check runs against the
    // report of a failed tool.
    ASSERT_EQ(result.exitCode, 0) << result.both();
    report_ = result.both();
  }

  // A missing key comes back as an empty string: a text comparison with a real value then fails,
  // and parseNumber throws instead of yielding zero. Where a key occurs more than once, the first
  // line in the report wins.
  std::string field(const std::string& key) const { return fieldValue(report_, key); }

  std::string report_;
};

TEST_P(ImageHeaders, IsA32BitEfiBootServiceDriver) {
  EXPECT_EQ(field("Machine"), "IMAGE_FILE_MACHINE_I386 (0x14C)");
  // 0x10B is the optional header magic of PE32; a 64-bit PE32+ image has 0x20B.
  EXPECT_EQ(field("Magic"), "0x10B");
  EXPECT_EQ(field("Subsystem"), "IMAGE_SUBSYSTEM_EFI_BOOT_SERVICE_DRIVER (0xB)");
  EXPECT_EQ(field("SectionAlignment"), "32");
  EXPECT_EQ(field("FileAlignment"), "32");
  EXPECT_THAT(report_, HasSubstr("IMAGE_FILE_EXECUTABLE_IMAGE"));
  EXPECT_THAT(report_, HasSubstr("IMAGE_FILE_32BIT_MACHINE"));
  EXPECT_THAT(report_, Not(HasSubstr("IMAGE_FILE_RELOCS_STRIPPED")));
  EXPECT_THAT(report_, HasSubstr("IMAGE_DLL_CHARACTERISTICS_DYNAMIC_BASE"));
}

TEST_P(ImageHeaders, EntryPointIsModuleEntryPointInText) {
  // The header holds the entry point relative to the image base, while the map column includes the
  // base. With a base of 0x10000 and a map address of 0x10220, the header must say 0x220.
  std::uint64_t entry = parseNumber(field("AddressOfEntryPoint"));
  std::uint64_t imageBase = parseNumber(field("ImageBase"));
  // The i386 C naming convention puts one more underscore before the symbol, hence two here and
  // one in the message.
  auto mapped = mapSymbolAddress(readText(std::string(GetParam().directory) + "/VelkorPei.map"), "__ModuleEntryPoint");
  ASSERT_TRUE(mapped.has_value()) << "the link map lists no _ModuleEntryPoint";
  EXPECT_EQ(entry, *mapped - imageBase);

  // Starting from false makes an image without a .text section fail too. The range is half open:
  // the first byte after the section is already outside.
  bool inText = false;
  for (const ReportedSection& section : parseReadobjSections(report_)) {
    if (section.name == ".text") {
      inText = entry >= section.virtualAddress && entry < section.virtualAddress + section.virtualSize;
    }
  }
  EXPECT_TRUE(inText) << "entry point " << entry << " lies outside .text";
}

TEST_P(ImageHeaders, HasNoImports) {
  // The comparison is with the printed text "0x0", so a key that the report lacks fails instead of
  // counting as zero.
  for (const char* key : {"ImportTableRVA", "ImportTableSize", "IATRVA", "IATSize", "DelayImportDescriptorRVA",
                          "BoundImportRVA", "ExportTableRVA"}) {
    SCOPED_TRACE(key);
    EXPECT_EQ(field(key), "0x0");
  }
  EXPECT_THAT(report_, Not(HasSubstr("Import {")));
  EXPECT_THAT(report_, Not(HasSubstr("DelayImport {")));
}

TEST_P(ImageHeaders, CarriesBaseRelocations) {
  EXPECT_NE(parseNumber(field("BaseRelocationTableRVA")), 0u);
  EXPECT_NE(parseNumber(field("BaseRelocationTableSize")), 0u);
  int highLow = 0;
  bool inRelocations = false;
  for (const std::string& line : splitLines(report_)) {
    // Once the relocation heading has been seen the flag stays set, so "Type" fields printed
    // earlier in the report are passed over.
    inRelocations = inRelocations || line.rfind("BaseReloc [", 0) == 0;
    std::string type = fieldValue(line, "Type");
    if (!inRelocations || type.empty()) continue;
    // ABSOLUTE entries are padding that fills up a relocation block and patch nothing. They are
    // accepted but not counted, so a table holding just padding still fails below.
    EXPECT_TRUE(type == "HIGHLOW" || type == "ABSOLUTE") << "relocation of type " << type;
    highLow += type == "HIGHLOW";
  }
  EXPECT_GT(highLow, 0) << "no 32-bit relocation listed";
}

TEST_P(ImageHeaders, OnlyTextIsCodeAndNothingWritableHoldsData) {
  auto sections = parseReadobjSections(report_);
  // With no sections parsed, the loop would check nothing and the test would pass.
  ASSERT_FALSE(sections.empty());
  for (const ReportedSection& section : sections) {
    SCOPED_TRACE(section.name);
    bool isCode = section.has("IMAGE_SCN_CNT_CODE") || section.has("IMAGE_SCN_MEM_EXECUTE");
    EXPECT_EQ(isCode, section.name == ".text");
    EXPECT_TRUE(section.has("IMAGE_SCN_MEM_READ"));
    // A writable section is tolerated while both sizes are zero; a virtual size of 0 with 32 raw
    // bytes already counts as content.
    bool holdsData = section.virtualSize != 0 || section.rawDataSize != 0;
    EXPECT_FALSE(section.has("IMAGE_SCN_MEM_WRITE") && holdsData) << "writable section with content";
    EXPECT_FALSE(section.has("IMAGE_SCN_CNT_UNINITIALIZED_DATA") && holdsData) << "uninitialized data";
  }
}

INSTANTIATE_TEST_SUITE_P(Images, ImageHeaders, ::testing::ValuesIn(kImagesUnderTest),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace velkor::image_test
