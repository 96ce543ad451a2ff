// The image names itself and its symbols ship beside it: VelkorPei.efi,
// its TE form and both FFS files carry a CodeView entry naming
// VelkorPei.pdb; each VelkorPei.debug (shipped and for debugging) holds
// its image's code and data byte for byte, with DWARF that gdb reads at the
// image's addresses; and a build in another directory gives the same image.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <regex>
#include <string>

#include "tests/image/ImagesUnderTest.h"
#include "tests/image/ToolReports.h"
#include "tests/image/ToolText.h"
#include "tests/support/ProgramRun.h"
#include "formats/CodeView.h"
#include "formats/FileIo.h"
#include "formats/Limits.h"
#include "formats/PeImage.h"

namespace velkor::image_test {
namespace {

using ::testing::HasSubstr;
using ::testing::MatchesRegex;

constexpr const char* kInitLinkName = "__Z13VelkorPeiInitPP16EFI_PEI_SERVICESP25EFI_PEI_NOTIFY_DESCRIPTORPv";

formats::Bytes readImageFile(const std::string& path) { return formats::readFileBounded(path, formats::kMaxPeImageBytes); }

bool contains(const formats::Bytes& haystack, const formats::Bytes& needle) {
  return std::search(haystack.begin(), haystack.end(), needle.begin(), needle.end()) != haystack.end();
}

TEST(CodeViewEntry, EveryFormOfTheImageNamesItsPdb) {
  const formats::Bytes efi = readImageFile(kImageDir + "/VelkorPei.efi");
  const formats::Bytes te = readImageFile(kImageDir + "/VelkorPei.te");
  EXPECT_EQ(formats::codeViewName(efi), "VelkorPei.pdb");
  EXPECT_EQ(formats::codeViewName(te), "VelkorPei.pdb");
  // Each FFS file holds its image whole, entry and all.
  EXPECT_TRUE(contains(readImageFile(kImageDir + "/VelkorPei.ffs"), efi));
  EXPECT_TRUE(contains(readImageFile(kImageDir + "/VelkorPeiTe.ffs"), te));

  const test::ProgramResult readobj = test::runProgram({LLVM_READOBJ, "--coff-debug-directory", kImageDir + "/VelkorPei.efi"});
  ASSERT_EQ(readobj.exitCode, 0) << readobj.both();
  EXPECT_THAT(readobj.out, HasSubstr("Type: CodeView (0x2)"));
  EXPECT_THAT(readobj.out, HasSubstr("PDBSignature: 0x3031424E"));  // "NB10"
  EXPECT_THAT(readobj.out, HasSubstr("Type: Repro (0x10)"));
}

// Each loadable section of the image lies in the debug copy at the same
// address with the same bytes. The copy's own debug directory, at the end
// of .rdata, says where its own CodeView record lies, so the comparison of
// that section stops where the image's directory starts.
// Each build of the image, shipped and for debugging, with its own debug copy.
class DebugImage : public ::testing::TestWithParam<ImageUnderTest> {
 protected:
  std::string file(const std::string& name) const { return std::string(GetParam().directory) + "/" + name; }
};

TEST_P(DebugImage, HoldsTheImagesCodeAndDataByteForByte) {
  const formats::Bytes efiFile = readImageFile(file("VelkorPei.efi"));
  const formats::Bytes debugFile = readImageFile(file("VelkorPei.debug"));
  const formats::PeHeaders efi = formats::parsePeImage(efiFile);
  const formats::PeHeaders debug = formats::parsePeImage(debugFile);
  const std::uint32_t directory = efi.directories[formats::kDirectoryDebug].rva;
  int compared = 0;
  for (const formats::PeSection& section : efi.sections) {
    if (section.characteristics & formats::kSectionDiscardable) continue;
    SCOPED_TRACE(section.name);
    const auto copy = std::find_if(debug.sections.begin(), debug.sections.end(),
                                   [&](const formats::PeSection& s) { return s.name == section.name; });
    ASSERT_NE(copy, debug.sections.end()) << "the debug copy has no " << section.name;
    EXPECT_EQ(static_cast<std::uint32_t>(debug.imageBase + copy->rva), efi.imageBase + section.rva);
    std::uint32_t length = section.virtualSize;
    if (directory >= section.rva && directory - section.rva < section.virtualSize) {
      length = directory - section.rva;
    }
    ASSERT_GE(copy->rawSize, length);
    const auto image = efiFile.begin() + section.rawOffset;
    const auto mismatch = std::mismatch(image, image + length, debugFile.begin() + copy->rawOffset);
    EXPECT_EQ(mismatch.first, image + length) << "first difference at offset " << (mismatch.first - image);
    ++compared;
  }
  EXPECT_GE(compared, 2) << "expected at least .text and .rdata";
}

TEST_P(DebugImage, GdbFindsVelkorPeiInitWhereTheMapPutsIt) {
  const test::ProgramResult gdb =
      test::runProgram({TIMEOUT, "60", GDB, "-batch", "-nx", "-ex", "info line VelkorPeiInit", "-ex",
                        "info address VelkorPeiInit", "-ex", "list VelkorPeiInit", file("VelkorPei.debug")});
  ASSERT_EQ(gdb.exitCode, 0) << gdb.both();
  EXPECT_THAT(gdb.out, HasSubstr("of \"" VELKOR_SOURCE_DIR "/module/VelkorPolicy.cpp\" starts at address")) << gdb.both();
  EXPECT_THAT(gdb.out, HasSubstr("EFI_STATUS EFIAPI VelkorPeiInit(EFI_PEI_SERVICES **PeiServices,")) << gdb.both();

  std::smatch address;
  const std::regex function(R"(is a function at address (0x[0-9a-f]+)\.)");
  ASSERT_TRUE(std::regex_search(gdb.out, address, function)) << gdb.both();
  const auto mapped = mapSymbolAddress(readText(file("VelkorPei.map")), kInitLinkName);
  ASSERT_TRUE(mapped.has_value()) << "the map lists no " << kInitLinkName;
  EXPECT_EQ(std::stoull(address[1], nullptr, 16), *mapped);
}

INSTANTIATE_TEST_SUITE_P(Images, DebugImage, ::testing::ValuesIn(kImagesUnderTest),
                         [](const auto& info) { return std::string(info.param.name); });

// The firmware project configured and built again in a scratch directory:
// the same sources give the same image, wherever they are built.
TEST(ReproducibleImage, AnotherBuildDirectoryGivesTheSameBytes) {
  test::ScratchDirectory scratch;
  const std::string tree = (scratch.path() / "firmware").string();
  const test::ProgramResult configure =
      test::runProgram({CMAKE, "-S", VELKOR_SOURCE_DIR "/firmware", "-B", tree, "-G", "Ninja",
                        "-DCMAKE_MAKE_PROGRAM=" MAKE_PROGRAM, "-DCMAKE_TOOLCHAIN_FILE=" VELKOR_SOURCE_DIR
                        "/cmake/i686-pe-clang.cmake", "-DVELKOR_PACK=" VELKOR_PACK});
  ASSERT_EQ(configure.exitCode, 0) << configure.both();
  const test::ProgramResult build = test::runProgram({CMAKE, "--build", tree, "--target", "VelkorPei"});
  ASSERT_EQ(build.exitCode, 0) << build.both();
  const std::string named = (scratch.path() / "VelkorPei.efi").string();
  const test::ProgramResult codeview =
      test::runProgram({VELKOR_PACK, "codeview", tree + "/VelkorPei.efi", "--pdb-name", "VelkorPei.pdb", "-o", named});
  ASSERT_EQ(codeview.exitCode, 0) << codeview.both();
  EXPECT_TRUE(readImageFile(tree + "/VelkorPei.efi") == readImageFile(VELKOR_FIRMWARE_DIR "/VelkorPei.efi"));
  EXPECT_TRUE(readImageFile(named) == readImageFile(kImageDir + "/VelkorPei.efi"));
}

}  // namespace
}  // namespace velkor::image_test
