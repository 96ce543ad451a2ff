// velkor-pack on bad input: one line naming the fault, a non-zero exit and
// no output file.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/image/ImagesUnderTest.h"
#include "tests/image/ToolText.h"
#include "tests/support/ProgramRun.h"

namespace velkor::image_test {
namespace {

namespace fs = std::filesystem;

// The image as the linker wrote it, before it was given its CodeView entry.
const std::string kUnnamedImage = VELKOR_FIRMWARE_DIR "/VelkorPei.efi";

// One row of the table below: a command line for velkor-pack, the contents of the bad input file
// and the message it must produce. The name also becomes the last part of the googletest name, so
// it must be unique in the table and made of letters, digits and underscores.
struct BadInput {
  const char* name;
  std::vector<std::string> arguments;  // "OUT" stands for the output path, "BAD" for the bad input file
  std::string badInput;                // what BAD holds, see badInputBytes
  // Searched for anywhere in the one printed line, so an empty string here would match whatever
  // the program says.
  const char* expected;                // part of the message
};

// "efi:N" is the image's first N bytes, "ffs:corrupt" the PE32 FFS file
// with one data bit flipped; anything else is taken as it is.

std::string badInputBytes(const std::string& shape) {
  // Searching backwards from position 0 can only match at the start, so this is a prefix test. For
  // "efi:400", substr(4) is "400" and the result is the first 400 bytes; a count beyond the
  // image's size gives the whole image, because substr clamps.
  if (shape.rfind("efi:", 0) == 0) return readText(kImageDir + "/VelkorPei.efi").substr(0, std::stoul(shape.substr(4)));
  if (shape == "ffs:corrupt") {
    std::string ffs = readText(kImageDir + "/VelkorPei.ffs");
    // Flips the lowest bit of the middle byte, so the length stays the same and the byte is
    // certain to differ. The middle has to lie in the file's data, not its header, for the data
    // checksum to be what fails. The XOR yields an int, hence the cast.
    ffs[ffs.size() / 2] = static_cast<char>(ffs[ffs.size() / 2] ^ 0x01);
    return ffs;
  }
  // Literal contents such as "ELF" or "short" end up here, and so do the raw bytes used as a
  // depex. An empty shape comes back empty.
  return shape;
}

// Googletest finds this by argument-dependent lookup, so it has to stay in the namespace of
// BadInput; without it a case would be printed as raw bytes.
void PrintTo(const BadInput& input, std::ostream* out) { *out << input.name; }

class PackErrors : public ::testing::TestWithParam<BadInput> {};

TEST_P(PackErrors, ReportsOneLineAndWritesNothing) {
  test::ScratchDirectory scratch;
  fs::path bad = scratch.path() / "bad.bin";
  // Only named here and not created by the test, so if it exists at the end the program wrote it.
  fs::path out = scratch.path() / "out.bin";
  // The temporary stream is destroyed at the end of this statement, which flushes and closes the
  // file before the program runs. The file is also written, often empty, for cases whose arguments
  // do not mention BAD.
  std::ofstream(bad, std::ios::binary) << badInputBytes(GetParam().badInput);

  std::vector<std::string> command = {VELKOR_PACK};
  for (const std::string& argument : GetParam().arguments) {
    // A placeholder is replaced only when it is the whole argument; a path that merely contains
    // OUT is passed on as it is.
    command.push_back(argument == "OUT" ? out.string() : argument == "BAD" ? bad.string() : argument);
  }
  test::ProgramResult result = test::runProgram(command);
  EXPECT_NE(result.exitCode, 0);
  std::vector<std::string> lines = splitLines(result.both());
  // Has to be an ASSERT, since lines[0] is read next and does not exist when nothing was printed.
  // A newline at the end of the message does not count as a second line.
  ASSERT_EQ(lines.size(), 1u) << result.both();
  EXPECT_EQ(lines[0].rfind("velkor-pack: error: ", 0), 0u) << lines[0];
  EXPECT_NE(lines[0].find(GetParam().expected), std::string::npos) << lines[0];
  EXPECT_FALSE(fs::exists(out));
}

const std::string kDepex = kImageDir + "/VelkorPei.depex";

// Each row should hold a single fault, or another message may come first. That is why the PDB name
// cases use kUnnamedImage: the image in kImageDir already has a CodeView entry, which is what
// CodeViewTwice relies on. The depex strings give their length explicitly; in the three-byte one
// the message points at offset 0x1, the second byte. The block size 1000 lies between the powers
// 512 and 1024. The closing lambda turns the row's name into the test's name.
INSTANTIATE_TEST_SUITE_P(
    Cases, PackErrors,
    ::testing::Values(BadInput{"TeFromText", {"te", "BAD", "-o", "OUT"}, "not an image", "no MZ signature"},
                      BadInput{"TeFromTruncatedImage", {"te", "BAD", "-o", "OUT"}, "efi:400", "past the end"},
                      BadInput{
                          "TeFromMissingFile", {"te", "/nonexistent/VelkorPei.efi", "-o", "OUT"}, "", "cannot read"},
                      BadInput{"FfsWithMalformedGuid",
                               {"ffs", "--guid", "e17a1e13-1bcb-44ad-aaf4", "--image", kImageDir + "/VelkorPei.efi",
                                "--depex", kDepex, "--ui", "VelkorPei", "--module-version", "1", "-o", "OUT"},
                               "",
                               "is not a GUID"},
                      BadInput{"FfsFromNeitherPeNorTe",
                               {"ffs", "--guid", VELKOR_FILE_GUID, "--image", "BAD", "--depex", kDepex, "--ui",
                                "VelkorPei", "--module-version", "1", "-o", "OUT"},
                               "ELF",
                               "neither a PE32 nor a TE image"},
                      BadInput{"FfsWithNonAsciiName",
                               {"ffs", "--guid", VELKOR_FILE_GUID, "--image", kImageDir + "/VelkorPei.efi", "--depex",
                                kDepex, "--ui", "Velk\xc3\xb6r", "--module-version", "1", "-o", "OUT"},
                               "",
                               "not printable ASCII"},
                      BadInput{"FvFromCorruptFile", {"fv", "BAD", "-o", "OUT"}, "ffs:corrupt", "bad data checksum"},
                      BadInput{"FvFromShortFile", {"fv", "BAD", "-o", "OUT"}, "short", "too short"},
                      BadInput{"FvWithOddBlockSize",
                               {"fv", kImageDir + "/VelkorPei.ffs", "--block-size", "1000", "-o", "OUT"},
                               "",
                               "not a power of two"},
                      BadInput{"UnknownSubcommand", {"zip", "-o", "OUT"}, "", "unknown subcommand 'zip'; expected te, codeview"},
                      BadInput{"CodeViewTwice",
                               {"codeview", kImageDir + "/VelkorPei.efi", "--pdb-name", "VelkorPei.pdb", "-o", "OUT"},
                               "",
                               "already has a CodeView entry"},
                      BadInput{"CodeViewOfTe",
                               {"codeview", kImageDir + "/VelkorPei.te", "--pdb-name", "VelkorPei.pdb", "-o", "OUT"},
                               "",
                               "VelkorPei.te is a TE image, not a PE32 image"},
                      BadInput{"TeOfTe",
                               {"te", kImageDir + "/VelkorPei.te", "-o", "OUT"},
                               "",
                               "VelkorPei.te is a TE image, not a PE32 image"},
                      BadInput{"FfsWithAnImageAsItsDepex",
                               {"ffs", "--guid", VELKOR_FILE_GUID, "--image", kImageDir + "/VelkorPei.efi", "--depex",
                                kImageDir + "/VelkorPei.efi", "-o", "OUT"},
                               "",
                               "VelkorPei.efi is a PE32 image, not a dependency expression"},
                      BadInput{"FfsWithADepexLackingAnOperand",
                               {"ffs", "--guid", VELKOR_FILE_GUID, "--image", kImageDir + "/VelkorPei.efi", "--depex",
                                "BAD", "-o", "OUT"},
                               std::string("\x06\x03\x08", 3),
                               "not a PEI dependency expression: AND at 0x1 lacks an operand"},
                      BadInput{"FfsWithADepexWithoutEnd",
                               {"ffs", "--guid", VELKOR_FILE_GUID, "--image", kImageDir + "/VelkorPei.efi", "--depex",
                                "BAD", "-o", "OUT"},
                               std::string("\x06", 1),
                               "not a PEI dependency expression: no END"},
                      BadInput{"FvHoldingOneFileTwice",
                               {"fv", kImageDir + "/VelkorPei.ffs", kImageDir + "/VelkorPei.ffs", "-o", "OUT"},
                               "",
                               "is already in the volume, from"},
                      BadInput{"CodeViewOfTruncatedImage",
                               {"codeview", "BAD", "--pdb-name", "VelkorPei.pdb", "-o", "OUT"},
                               "efi:400",
                               "past the end"},
                      BadInput{"CodeViewWithEmptyName",
                               {"codeview", kUnnamedImage, "--pdb-name", "", "-o", "OUT"},
                               "",
                               "the PDB name is empty"},
                      BadInput{"CodeViewWithControlCharacter",
                               {"codeview", kUnnamedImage, "--pdb-name", "Velkor\tPei.pdb", "-o", "OUT"},
                               "",
                               "not printable ASCII"},
                      BadInput{"DebugBaseFromALinkElsewhere",
                               {"debug-base", "--image", kUnnamedImage, "--trial", kImageDir + "/VelkorPei.debug",
                                "-o", "OUT"},
                               "",
                               "not linked at the image's base"},
                      BadInput{"DebugBaseFromAnotherImage",
                               {"debug-base", "--image", kUnnamedImage, "--trial", "BAD", "-o", "OUT"},
                               "efi:400",
                               "past the end"},
                      BadInput{"FfsWithoutImage",
                               {"ffs", "--guid", VELKOR_FILE_GUID, "--depex", kDepex, "--ui", "VelkorPei",
                                "--module-version", "1", "-o", "OUT"},
                               "",
                               "--image is required"}),
    [](const ::testing::TestParamInfo<BadInput>& info) { return std::string(info.param.name); });

TEST(PackUsage, HelpAndVersionExitZero) {
  for (const char* flag : {"--help", "--version"}) {
    SCOPED_TRACE(flag);
    test::ProgramResult result = test::runProgram({VELKOR_PACK, flag});
    EXPECT_EQ(result.exitCode, 0) << result.both();
    // Looks for the program's name in the combined output, so the rest of the wording can change
    // without breaking this test.
    EXPECT_NE(result.both().find("velkor-pack"), std::string::npos) << result.both();
  }
}

}  // namespace
}  // namespace velkor::image_test
