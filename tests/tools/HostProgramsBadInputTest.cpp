// Every host program on a bad option and on a truncated or wrong image: one
// clear line, a non-zero exit, no output. Each program's own suite goes
// through its faults in depth; this table holds them all to the same rule.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/ProgramRun.h"
#include "tests/tools/OneLineError.h"

namespace velkor::test {
namespace {

// Runs velkor-sim, velkor-pack, velkor-fv, velkor-size and velkor-emu-report, one table row per
// test, and holds each to the same answer. A row gives the program, its arguments with placeholder
// words among them, and a phrase the error line must hold. The test body makes input files in a
// scratch directory, swaps the placeholders for their paths, runs the command and hands the result
// to isOneLineError. It then looks for the output path, which must not exist.
struct ProgramBadInput {
  // Becomes the last part of the test's name, so it has to be unique in the table and made of
  // letters, digits and underscores; GoogleTest stops the program at a duplicate or at other
  // characters.
  const char* name;
  const char* program;  // as it names itself in its messages
  // The executable to start, kept apart from `program` because a path is what gets run while a
  // bare name is what opens the error line.
  std::string path;
  // "EFI" is the image cut to its first 300 bytes, "FV" the volume cut to
  // its first 100, "TEXT" a file of JSON text, "OUT" a path to write to.
  std::vector<std::string> arguments;
  // Matched as part of the line, so a row can be as loose as "truncated" or as tight as a full
  // sentence about VelkorPei.te.
  const char* mention;
};

// GoogleTest finds this overload by argument-dependent lookup and shows the row's name in
// failures; without it the struct would be printed as raw bytes.
void PrintTo(const ProgramBadInput& input, std::ostream* out) { *out << input.name; }

// Has to stay above the table: objects in one source file are initialised in order, and the rows
// append to this string while the table is being built.
const std::string kImageDir = VELKOR_IMAGE_DIR;

const ProgramBadInput kProgramBadInputs[] = {
    {"SimImageTruncated", "velkor-sim", VELKOR_SIM, {"--image", "EFI"}, "truncated"},
    {"SimImageThatIsText", "velkor-sim", VELKOR_SIM, {"--image", "TEXT"}, "not a PE image"},
    {"SimImageMissing", "velkor-sim", VELKOR_SIM, {"--image", "/nonexistent/VelkorPei.efi"}, "cannot open"},
    {"SimMapThatIsText", "velkor-sim", VELKOR_SIM, {"--image", kImageDir + "/VelkorPei.efi", "--map", "TEXT"},
     "not a link map"},
    {"SimStatsWithoutImage", "velkor-sim", VELKOR_SIM, {"--stats"}, "--image"},
    {"PackTeOfTruncatedImage", "velkor-pack", VELKOR_PACK, {"te", "EFI", "-o", "OUT"}, "past the end"},
    {"PackUnknownOption", "velkor-pack", VELKOR_PACK, {"te", "--bogus", kImageDir + "/VelkorPei.efi", "-o", "OUT"},
     "--bogus"},
    {"FvInfoOfTruncatedVolume", "velkor-fv", VELKOR_FV, {"info", "FV"}, "no firmware volume"},
    {"FvInfoOfText", "velkor-fv", VELKOR_FV, {"info", "TEXT"}, "no firmware volume"},
    {"FvUnknownOption", "velkor-fv", VELKOR_FV, {"info", "--bogus", "FV"}, "--bogus"},
    // A file of the wrong kind is named for what it is, in every tool.
    {"PackTeOfATeImage", "velkor-pack", VELKOR_PACK, {"te", kImageDir + "/VelkorPei.te", "-o", "OUT"},
     "VelkorPei.te is a TE image, not a PE32 image"},
    {"PackTeOfTheDebugCopy", "velkor-pack", VELKOR_PACK, {"te", kImageDir + "/VelkorPei.debug", "-o", "OUT"},
     "VelkorPei.debug is a debug copy of a PE32 image, with DWARF sections, not a PE32 image"},
    {"PackTeOfTheMap", "velkor-pack", VELKOR_PACK, {"te", kImageDir + "/VelkorPei.map", "-o", "OUT"},
     "VelkorPei.map is a link map, not a PE32 image"},
    {"PackFfsOfAnFfsFile", "velkor-pack", VELKOR_PACK,
     {"ffs", "--guid", "E17A1E13-1BCB-44AD-AAF4-C2FD02FE8AE6", "--image", kImageDir + "/VelkorPei.ffs", "--depex",
      kImageDir + "/VelkorPei.depex", "-o", "OUT"},
     "VelkorPei.ffs is an FFS file, not a PE32 or TE image"},
    {"PackFfsWithTheMapAsItsDepex", "velkor-pack", VELKOR_PACK,
     {"ffs", "--guid", "E17A1E13-1BCB-44AD-AAF4-C2FD02FE8AE6", "--image", kImageDir + "/VelkorPei.efi", "--depex",
      kImageDir + "/VelkorPei.map", "-o", "OUT"},
     "VelkorPei.map is a link map, not a dependency expression"},
    {"PackDebugBaseOfTheDebugCopy", "velkor-pack", VELKOR_PACK,
     {"debug-base", "--image", kImageDir + "/VelkorPei.debug", "--trial", kImageDir + "/VelkorPei.debug", "-o", "OUT"},
     "VelkorPei.debug is a debug copy of a PE32 image, with DWARF sections, not a PE32 image"},
    {"PackDebugBaseOfATeTrial", "velkor-pack", VELKOR_PACK,
     {"debug-base", "--image", kImageDir + "/VelkorPei.efi", "--trial", kImageDir + "/VelkorPei.te", "-o", "OUT"},
     "VelkorPei.te is a TE image, not a PE32 image"},
    {"PackFvOfAVolume", "velkor-pack", VELKOR_PACK, {"fv", kImageDir + "/VelkorPei.fv", "-o", "OUT"},
     "VelkorPei.fv is a firmware volume, not an FFS file (make one with velkor-pack ffs)"},
    {"FvInfoOfAnImage", "velkor-fv", VELKOR_FV, {"info", kImageDir + "/VelkorPei.efi"},
     "VelkorPei.efi is a PE32 image, not a flash image"},
    {"FvInfoOfATeImage", "velkor-fv", VELKOR_FV, {"info", kImageDir + "/VelkorPei.te"},
     "VelkorPei.te is a TE image, not a flash image"},
    {"FvInfoOfAnFfsFile", "velkor-fv", VELKOR_FV, {"info", kImageDir + "/VelkorPei.ffs"},
     "VelkorPei.ffs is an FFS file, not a flash image"},
    {"FvInfoOfTheMap", "velkor-fv", VELKOR_FV, {"info", kImageDir + "/VelkorPei.map"},
     "VelkorPei.map is a link map, not a flash image"},
    {"FvInfoOfTheDebugCopy", "velkor-fv", VELKOR_FV, {"info", kImageDir + "/VelkorPei.debug"},
     "VelkorPei.debug is a debug copy of a PE32 image, with DWARF sections, not a flash image"},
    {"SizeOfTruncatedImage", "velkor-size", VELKOR_SIZE,
     {"--efi", "EFI", "--te", kImageDir + "/VelkorPei.te", "--ffs", kImageDir + "/VelkorPei.ffs", "--te-ffs",
      kImageDir + "/VelkorPeiTe.ffs"},
     "past the end"},
    {"SizeUnknownOption", "velkor-size", VELKOR_SIZE,
     {"--bogus", "--efi", kImageDir + "/VelkorPei.efi", "--te", kImageDir + "/VelkorPei.te", "--ffs",
      kImageDir + "/VelkorPei.ffs", "--te-ffs", kImageDir + "/VelkorPeiTe.ffs"},
     "--bogus"},
    {"EmuReportOfTruncatedImage", "velkor-emu-report", VELKOR_EMU_REPORT, {"--image", "EFI"}, "truncated"},
    {"EmuReportUnknownOption", "velkor-emu-report", VELKOR_EMU_REPORT, {"--bogus"}, "--bogus"},
};

// Asking for more bytes than the file has is no error, since substr stops at the end: a 60-byte
// file cut to 100 comes back whole, and would then be no truncated input.
std::string firstBytes(const std::string& path, size_t count) { return fileText(path).substr(0, count); }

class HostProgramBadInput : public ::testing::TestWithParam<ProgramBadInput> {};

// One row through the whole path: {"te", "EFI", "-o", "OUT"} runs velkor-pack with te, the scratch
// path of cut.efi, -o and the scratch path of out.bin.
TEST_P(HostProgramBadInput, AnswersWithOneLineAndANonZeroExit) {
  const ProgramBadInput& input = GetParam();
  ScratchDirectory scratch;
  // All three inputs are written for each row, even one that names none of them, so a row can use
  // a placeholder without setup of its own.
  const std::string efi = scratch.file("cut.efi", firstBytes(kImageDir + "/VelkorPei.efi", 300)).string();
  const std::string fv = scratch.file("cut.fv", firstBytes(kImageDir + "/VelkorPei.fv", 100)).string();
  const std::string text = scratch.file("text.json", R"({"name": "not an image"})").string();
  // Only the path is made here, not the file, so that a file found there after the run comes from
  // the program.
  const std::string out = (scratch.path() / "out.bin").string();
  std::vector<std::string> command = {input.path};
  for (const std::string& a : input.arguments) {
    // An argument is swapped only if it equals a placeholder in full; kImageDir + "/VelkorPei.efi"
    // passes through as it is. A new placeholder needs a branch here, or the program gets the bare
    // word.
    command.push_back(a == "EFI" ? efi : a == "FV" ? fv : a == "TEXT" ? text : a == "OUT" ? out : a);
  }
  EXPECT_TRUE(isOneLineError(runProgram(command), input.program, input.mention));
  // For rows without "OUT" this holds by itself, as the program was never told the path.
  EXPECT_FALSE(std::filesystem::exists(out));
}

INSTANTIATE_TEST_SUITE_P(Cases, HostProgramBadInput, ::testing::ValuesIn(kProgramBadInputs),
                         [](const ::testing::TestParamInfo<ProgramBadInput>& info) {
                           // Gives names such as
                           // Cases/HostProgramBadInput.AnswersWithOneLineAndANonZeroExit/FvInfoOfText
                           // in place of bare indexes, so one row can be picked with
                           // --gtest_filter.
                           return std::string(info.param.name);
                         });

}  // namespace
}  // namespace velkor::test
