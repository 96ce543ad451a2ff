// The command lines as a user meets them: one table of exit codes, given by
// every program's --help and the README and kept by each program; -V and
// --version with the version, the commit and, for velkor-sim, the sha256
// of the image it would run; --help with examples and named values; and a
// scenario read from standard input.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "tests/support/ProgramRun.h"
#include "tools/common/ExitCodes.h"
#include "tools/common/Refusal.h"

namespace velkor::test {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

// Runs the built programs as children and checks their exit codes, output and error lines. The
// paths, version and README location come in as macros from the build, and the expected codes and
// table come from tools/common/ExitCodes.h, so help, README and behaviour are all held to one
// source. The exit code cases form a table of commands with placeholders, which the parameterized
// test replaces with files in a scratch directory of its own. The version, help and standard input
// tests compare output text directly.
const std::string kImageDir = VELKOR_IMAGE_DIR;
const std::string kImage = kImageDir + "/VelkorPei.efi";

// The table as the README's code block holds it: each line indented by four.
std::string indented(const std::string& text) {
  // linesOf drops the newlines, so each line gets its own back and the result can be found in the
  // README as one unbroken block.
  std::string out;
  for (const std::string& line : linesOf(text)) out += "    " + line + "\n";
  return out;
}

TEST(ExitCodes, EveryHelpAndTheReadmeShowTheOneTable) {
  // Help must exit with 0 and show the table on standard output; the table is searched for whole,
  // so a changed space or line break fails.
  for (const char* program : {VELKOR_SIM, VELKOR_PACK, VELKOR_FV}) {
    SCOPED_TRACE(program);
    const ProgramResult help = runProgram({program, "--help"});
    EXPECT_EQ(help.exitCode, 0);
    EXPECT_THAT(help.out, HasSubstr(tools::kExitCodeTable));
  }
  EXPECT_THAT(fileText(VELKOR_README), HasSubstr(indented(tools::kExitCodeTable)));
}

struct ExitCase {
  const char* name;
  std::vector<std::string> command;  // "SCENARIO" is a file holding `scenario`
  int exitCode;
  // An empty JSON object, which the programs must accept as a scenario; only the malformed case
  // replaces it.
  std::string scenario = "{}";
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// ExitCase; it makes a failure show the case's name.
void PrintTo(const ExitCase& c, std::ostream* out) { *out << c.name; }

const ExitCase kExitCases[] = {
    {"sim runs the default", {VELKOR_SIM}, tools::kExitDone},
    {"sim runs the image", {VELKOR_SIM, "--image", kImage, "SCENARIO"}, tools::kExitDone},
    {"pack writes a depex", {VELKOR_PACK, "depex", "-o", "OUT"}, tools::kExitDone},
    {"fv lists a volume", {VELKOR_FV, "info", kImageDir + "/VelkorPei.fv"}, tools::kExitDone},
    {"sim of a missing scenario", {VELKOR_SIM, "/nonexistent/nope.json"}, tools::kExitRefused},
    {"sim of a missing image", {VELKOR_SIM, "--image", "/nonexistent/nope.efi"}, tools::kExitRefused},
    {"sim of a missing map", {VELKOR_SIM, "--image", kImage, "--map", "/nonexistent/nope.map"}, tools::kExitRefused},
    {"sim of a missing CODE image", {VELKOR_SIM, "--firmware", "/nonexistent/nope.fd"}, tools::kExitRefused},
    {"sim of a malformed scenario", {VELKOR_SIM, "SCENARIO"}, tools::kExitRefused, "{\"boot_mode\": true}"},
    {"pack of a missing image", {VELKOR_PACK, "te", "/nonexistent/nope.efi", "-o", "OUT"}, tools::kExitRefused},
    {"fv of a missing image", {VELKOR_FV, "info", "/nonexistent/nope.fd"}, tools::kExitRefused},
    {"fv info of a PE32 image", {VELKOR_FV, "info", kImage}, tools::kExitRefused},
    {"pack te of a TE image", {VELKOR_PACK, "te", kImageDir + "/VelkorPei.te", "-o", "OUT"}, tools::kExitRefused},
    {"pack ffs with a PE32 image as its depex",
     {VELKOR_PACK, "ffs", "--guid", "E17A1E13-1BCB-44AD-AAF4-C2FD02FE8AE6", "--image", kImage, "--depex", kImage, "-o",
      "OUT"},
     tools::kExitRefused},
    {"sim with an unknown option", {VELKOR_SIM, "--bogus"}, tools::kExitUsage},
    {"sim with --stats alone", {VELKOR_SIM, "--stats"}, tools::kExitUsage},
    {"pack with an unknown subcommand", {VELKOR_PACK, "zip"}, tools::kExitUsage},
    {"pack ffs without its image", {VELKOR_PACK, "ffs", "--guid", "E17A1E13-1BCB-44AD-AAF4-C2FD02FE8AE6", "-o", "OUT"},
     tools::kExitUsage},
    {"fv with an unknown subcommand", {VELKOR_FV, "inf", "x.fd"}, tools::kExitUsage},
    {"fv with no subcommand", {VELKOR_FV}, tools::kExitUsage},
    {"pack ffs with a malformed GUID",
     {VELKOR_PACK, "ffs", "--guid", "E17A1E13", "--image", kImage, "--depex", kImageDir + "/VelkorPei.depex", "-o",
      "OUT"},
     tools::kExitUsage},
    {"pack inf with a malformed GUID",
     {VELKOR_PACK, "inf", "--guid", "E17A1E13-1BCB", "--name", "VelkorPei", "--module-version", "1", "--pe32",
      "VelkorPei.efi", "--depex", "VelkorPei.depex", "-o", "OUT"},
     tools::kExitUsage},
    {"fv remove with a malformed GUID", {VELKOR_FV, "remove", kImageDir + "/VelkorPei.fv", "OUT", "E17A1E13"},
     tools::kExitUsage},
};

class ExitCodesOfEachProgram : public ::testing::TestWithParam<ExitCase> {};

TEST_P(ExitCodesOfEachProgram, AreThoseOfTheTable) {
  const ExitCase& c = GetParam();
  ScratchDirectory scratch;
  // Written for every case, whether or not its command mentions SCENARIO.
  const std::string scenario = scratch.file("scenario.json", c.scenario).string();
  std::vector<std::string> command;
  for (const std::string& a : c.command) {
    // Only an argument equal to the whole placeholder is replaced. OUT becomes a path in the
    // scratch directory, so output goes away with it.
    command.push_back(a == "SCENARIO" ? scenario : a == "OUT" ? (scratch.path() / "out.bin").string() : a);
  }
  const ProgramResult run = runProgram(command);
  EXPECT_EQ(run.exitCode, c.exitCode) << run.err;
  if (c.exitCode != tools::kExitDone) {
    // A refusal or usage error must be exactly one line, so a usage text printed after the message
    // would fail here.
    EXPECT_EQ(linesOf(run.err).size(), 1u) << run.err;
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, ExitCodesOfEachProgram, ::testing::ValuesIn(kExitCases),
                         [](const ::testing::TestParamInfo<ExitCase>& info) {
                           std::string name = info.param.name;
                           // GoogleTest allows only letters, digits and underscores here, so "sim
                           // with --stats alone" becomes sim_with___stats_alone. Two names that
                           // differ only in punctuation would collide, and names in a suite must
                           // be unique. The cast is needed because isalnum is undefined for
                           // negative values.
                           for (char& ch : name) ch = std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
                           return name;
                         });

// What sha256sum says of the file.
std::string sha256sumOf(const std::string& path) {
  const ProgramResult sum = runProgram({"/usr/bin/sha256sum", path});
  // sha256sum prints 64 hex digits before the file name. Should it print nothing, the result is
  // empty and the comparison in the caller fails.
  return sum.out.substr(0, 64);
}

// A refusal is one line however long what it names: a path of thousands
// of characters is cut, and the line says how much was left out.
TEST(ExitCodes, ARefusalIsOneBoundedLine) {
  std::string path = "/nonexistent";
  while (path.size() < 3 * tools::kMaxRefusalBytes) path += "/" + std::string(200, 'a');
  for (const std::vector<std::string>& command : std::vector<std::vector<std::string>>{
           {VELKOR_FV, "info", path}, {VELKOR_PACK, "fv", path, "-o", path + ".fv"}}) {
    SCOPED_TRACE(command[0]);
    const ProgramResult run = runProgram(command);
    EXPECT_EQ(run.exitCode, tools::kExitRefused);
    ASSERT_EQ(linesOf(run.err).size(), 1u) << run.err;
    EXPECT_LT(run.err.size(), tools::kMaxRefusalBytes + 100) << run.err;
    EXPECT_THAT(run.err, HasSubstr("more bytes left out)"));
  }
}

TEST(Version, EveryProgramGivesTheProjectVersionAndItsCommit) {
  for (const char* program : {VELKOR_SIM, VELKOR_PACK, VELKOR_FV}) {
    for (const char* flag : {"-V", "--version"}) {
      SCOPED_TRACE(std::string(program) + " " + flag);
      const ProgramResult run = runProgram({program, flag});
      EXPECT_EQ(run.exitCode, 0) << run.err;
      const std::vector<std::string> lines = linesOf(run.out);
      // ASSERT stops the test before lines[0] and lines[1] are read from output that is too short.
      // It is a lower bound because velkor-sim prints a third line.
      ASSERT_GE(lines.size(), 2u) << run.out;
      const std::string name = std::filesystem::path(program).filename().string();
      // The program must name itself as its file is called, without the directory.
      EXPECT_EQ(lines[0], name + " " VELKOR_VERSION);
      // regex_match needs the whole line to fit: "commit 0123456789ab-dirty" and "commit unknown"
      // pass, a full 40-digit hash does not.
      EXPECT_TRUE(std::regex_match(lines[1], std::regex("commit ([0-9a-f]{12}(-dirty)?|unknown)"))) << lines[1];
    }
  }
}

TEST(Version, SimNamesTheImageItWouldRunByItsSha256) {
  // With --image the named file is hashed; without it, the module file that goes with --firmware.
  const struct {
    std::vector<std::string> options;
    std::string image;
  } cases[] = {
      {{"--image", kImage, "-V"}, kImage},
      // The module file --firmware boots, which the build puts beside velkor-sim.
      {{"--version"}, (std::filesystem::path(VELKOR_SIM).parent_path() / "VelkorPei.ffs").string()},
  };
  for (const auto& c : cases) {
    std::vector<std::string> command = {VELKOR_SIM};
    command.insert(command.end(), c.options.begin(), c.options.end());
    const ProgramResult run = runProgram(command);
    EXPECT_EQ(run.exitCode, 0) << run.err;
    const std::vector<std::string> lines = linesOf(run.out);
    ASSERT_EQ(lines.size(), 3u) << run.out;
    // The digest is computed by a separate tool, so the program's own hashing is checked against
    // an independent result.
    EXPECT_EQ(lines[2], "image " + c.image + " sha256 " + sha256sumOf(c.image));
  }
}

TEST(Help, ShowsExamplesAndNamesWhatEachValueIs) {
  const struct {
    const char* program;
    std::vector<std::string> shown;
  } cases[] = {
      {VELKOR_SIM, {"Examples:\n  velkor-sim ", "scenario SCENARIO", "--gdb PORT", "--image EFI", "--map MAP",
                    "--firmware CODE_FD", "--keep DIR", "--deliveries COUNT"}},
      {VELKOR_PACK, {"Examples:\n  velkor-pack "}},
      {VELKOR_FV, {"Examples:\n  velkor-fv "}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.program);
    const std::string help = runProgram({c.program, "--help"}).out;
    // A plain substring search, so the order and layout of the options in the help are free to
    // change.
    for (const std::string& text : c.shown) EXPECT_THAT(help, HasSubstr(text));
    // The value must appear under its name, PORT, and not as a bare type.
    EXPECT_THAT(help, Not(HasSubstr("--gdb UINT")));
  }
  const struct {
    std::vector<std::string> command;
    std::vector<std::string> shown;
  } subcommands[] = {
      {{VELKOR_PACK, "ffs", "--help"}, {"--guid GUID", "--image IMAGE", "--depex FILE", "--ui NAME", "-o,--output FILE"}},
      {{VELKOR_FV, "insert", "--help"}, {"input IN", "output OUT", "files FFS"}},
  };
  for (const auto& c : subcommands) {
    SCOPED_TRACE(c.command[1]);
    const std::string help = runProgram(c.command).out;
    for (const std::string& text : c.shown) EXPECT_THAT(help, HasSubstr(text));
  }
}

TEST(StandardInput, ADashReadsTheScenarioFromIt) {
  ScratchDirectory scratch;
  const std::string scenario = R"({"boot_mode": "BOOT_IN_RECOVERY_MODE", "variables": {"MonotonicCounter": {}, "Setup": {}}})";
  const std::string file = scratch.file("recovery.json", scenario).string();
  const ProgramResult fromInput = runProgramWithInput({VELKOR_SIM, "-"}, file);
  const ProgramResult fromFile = runProgram({VELKOR_SIM, file});
  EXPECT_EQ(fromInput.exitCode, 0) << fromInput.err;
  EXPECT_THAT(fromInput.out, HasSubstr("Scenario: standard input\n"));
  EXPECT_THAT(fromInput.out, HasSubstr("defaults path, boot mode 0x20: recovery boot"));
  // Past the scenario's name, the same report as from the file.
  EXPECT_EQ(fromInput.out.substr(fromInput.out.find('\n')), fromFile.out.substr(fromFile.out.find('\n')));

  const std::string cut = scratch.file("cut.json", R"({"boot_mode": )").string();
  const ProgramResult bad = runProgramWithInput({VELKOR_SIM, "-"}, cut);
  EXPECT_EQ(bad.exitCode, tools::kExitRefused);
  EXPECT_THAT(bad.err, ::testing::StartsWith("velkor-sim: error: standard input: not valid JSON"));
  EXPECT_EQ(linesOf(bad.err).size(), 1u);
}

}  // namespace
}  // namespace velkor::test
