// velkor-sim on scenario files made hostile from a small valid one by one
// named mutation, and on paths that are no regular file: one line on
// standard error naming the file, nothing on standard output, exit 1 or 2,
// the file left as it was.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "tests/support/ProgramRun.h"
#include "tests/tools/OneLineError.h"

namespace velkor::test {
namespace {

// Feeds velkor-sim broken variants of one small scenario and checks that it refuses each with exit
// code 1 and leaves the file's bytes alone. The variants are built by text replacement on this
// string before the tests run, so the patterns below depend on its exact spelling, blanks
// included. A separate test runs the string unchanged, which ties each refusal to its mutation.
// The last test gives a FIFO and a device in place of a file.
const std::string kValid = R"({
  "name": "small",
  "deliveries": 1,
  "registers": {"0x10": "0x0f"},
  "variables": {"Setup": {"gate": [1, 1, 1, 1]}},
  "smbus_faults": [{"register": "0x11", "status": "EFI_DEVICE_ERROR"}]
})";

// Changes the first match only and works on its own copy, so kValid stays as it is for the next
// mutation.
std::string replaced(std::string text, const std::string& from, const std::string& to) {
  const size_t at = text.find(from);
  // A pattern that no longer matches would leave the scenario valid and its row testing nothing.
  // The table is built before main, where nothing catches this exception, so it ends the test
  // program at start.
  if (at == std::string::npos) throw std::logic_error("the valid scenario has no \"" + from + "\"");
  return text.replace(at, from.size(), to);
}

// "variables": {...} with `count` variables of `size` bytes.
std::string withVariables(size_t count, size_t size) {
  std::string variables;
  for (size_t i = 0; i < count; ++i) {
    // Each variable gets its own key, V0, V1 and so on, so none counts as a duplicate. At about 74
    // bytes apiece, 10000 of them make some 740 KB, under the 1 MiB file limit, and meet the rule
    // on their count; 20000 make about 1.5 MB and are stopped by the file size.
    variables += (i ? ", " : "") + std::string("\"V") + std::to_string(i) +
                 "\": {\"guid\": \"01368881-c4ad-4b1d-b631-d57a8ec8db6b\", \"size\": " + std::to_string(size) + "}";
  }
  return replaced(kValid, R"({"Setup": {"gate": [1, 1, 1, 1]}})", "{" + variables + "}");
}

std::string withFaultRules(size_t count) {
  std::string rules;
  // A comma goes before each rule but the first, since JSON allows none at the end.
  for (size_t i = 0; i < count; ++i) rules += (i ? ", " : "") + std::string(R"({"status": "EFI_TIMEOUT"})");
  return replaced(kValid, R"([{"register": "0x11", "status": "EFI_DEVICE_ERROR"}])", "[" + rules + "]");
}

struct Mutation {
  const char* name;
  std::string scenario;
  // A std::string because some rows work out a byte position for it.
  std::string mention;
};

void PrintTo(const Mutation& m, std::ostream* out) { *out << m.name; }

// Several rows sit just past a limit: 65 variables against 64, 257 rules against 256, and 17
// variables of 65536 bytes, 1114112 together, where 16 would make exactly 1048576. NUL positions
// count from 0: in NulInsideTheDocument the quote is at the found position, s and m follow at +1
// and +2, and the NUL is at +3.
const Mutation kMutations[] = {
    {"NumberBeyondADouble", replaced(kValid, R"("deliveries": 1)", R"("deliveries": 1e400)"), "not valid JSON"},
    {"HugeNegativeExponent", replaced(kValid, R"("deliveries": 1)", R"("deliveries": 1e-400)"), "deliveries"},
    {"KeyTwice", replaced(kValid, R"("deliveries": 1)", R"("deliveries": 1, "deliveries": 2)"),
     "duplicate key \"deliveries\""},
    {"NestedKeyTwice", replaced(kValid, R"({"0x10": "0x0f"})", R"({"0x10": "0x0f", "0x10": "0x00"})"),
     "duplicate key \"0x10\""},
    {"RegisterTwiceInTwoForms", replaced(kValid, R"({"0x10": "0x0f"})", R"({"0x10": "0x0f", "16": "0x00"})"),
     "registers.16: index given twice"},
    {"SetupByteTwice", replaced(kValid, R"("gate": [1, 1, 1, 1])", R"("set": {"0x10": 1, "16": 2})"),
     "variables.Setup.set.16: offset given twice"},
    {"SixtyFiveVariables", withVariables(65, 1), "variables: more than 64 variables"},
    {"VariablesOfMoreThanAMebibyteTogether", withVariables(17, 0x10000),
     "size: the variables hold more than 1048576 bytes together"},
    {"TenThousandVariablesOf64KiB", withVariables(10000, 0x10000), "variables: more than 64 variables"},
    {"TwentyThousandVariablesInTwoMebibytes", withVariables(20000, 0x10000), "larger than the limit of 1 MiB"},
    {"FaultRulesBeyondTheBound", withFaultRules(257), "smbus_faults: more than 256 rules"},
    {"NameNestedTwoHundredThousandDeep",
     replaced(kValid, R"("small")", std::string(200000, '[') + std::string(200000, ']')), "name: expected a string"},
    {"ControlCharactersInAnUnknownKey", replaced(kValid, R"("name")", R"("na\u001b[2Jme\u0000")"),
     "na\\x1b[2Jme\\x00: unknown key"},
    {"PaddedPastOneMebibyte", kValid + std::string(1u << 20, ' '), "larger than the limit of 1 MiB"},
    {"NulThenGarbageAfterTheDocument", kValid + std::string(1, '\0') + "{\"garbage",
     "a NUL byte at byte " + std::to_string(kValid.size())},
    {"NulInsideTheDocument", replaced(kValid, R"("small")", "\"sm" + std::string(1, '\0') + "all\""),
     "a NUL byte at byte " + std::to_string(kValid.find("\"small\"") + 3)},
    {"GarbageAfterTheDocument", kValid + "\n}{", "not valid JSON"},
    {"HexNumberWithASecondPrefix", replaced(kValid, R"("0x0f")", R"("0x0x10")"), "not a number: \"0x0x10\""},
    {"HexNumberWithASign", replaced(kValid, R"("0x0f")", R"("0x+f")"), "not a number: \"0x+f\""},
    {"DecimalNumberWithABlank", replaced(kValid, R"("0x0f")", R"(" 15")"), "not a number: \" 15\""},
    {"DecimalNumberWithASign", replaced(kValid, R"("0x0f")", R"("-1")"), "not a number: \"-1\""},
};

std::string contentOf(const std::string& path) { return fileText(path); }

class SimHostileScenario : public ::testing::TestWithParam<Mutation> {};

TEST_P(SimHostileScenario, AnswersWithOneLineNamingTheFile) {
  const Mutation& m = GetParam();
  ScratchDirectory scratch;
  const std::string path = scratch.file("scenario.json", m.scenario).string();
  const ProgramResult run = runProgram({VELKOR_SIM, path});
  EXPECT_TRUE(isOneLineError(run, "velkor-sim", m.mention));
  // isOneLineError takes one phrase per call, so a second call on the same result asks for the
  // path.
  EXPECT_TRUE(isOneLineError(run, "velkor-sim", path));
  EXPECT_EQ(run.exitCode, 1);
  // Both sides are std::string, so the comparison runs past NUL bytes to the end.
  EXPECT_EQ(contentOf(path), m.scenario);
}

INSTANTIATE_TEST_SUITE_P(Cases, SimHostileScenario, ::testing::ValuesIn(kMutations),
                         [](const ::testing::TestParamInfo<Mutation>& info) { return std::string(info.param.name); });

// A plain TEST can share the suite name, as the table's rows run under Cases/SimHostileScenario.
TEST(SimHostileScenario, TheValidScenarioRuns) {
  ScratchDirectory scratch;
  const ProgramResult run = runProgram({VELKOR_SIM, scratch.file("scenario.json", kValid).string()});
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(run.err, "");
}

// A scenario path that is no regular file is refused before anything is
// read: a FIFO would block the reader, /dev/zero never ends. (The image and
// the map are in the hostile suite's table of bounded readers.)
TEST(SimHostileScenario, PathsThatAreNoRegularFileAreRefused) {
  ScratchDirectory scratch;
  const std::string fifo = (scratch.path() / "scenario.fifo").string();
  // ASSERT, since without the FIFO the first case would meet a missing file and fail for the wrong
  // reason.
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  const struct {
    const char* name;
    std::vector<std::string> arguments;
    std::string mention;
  } cases[] = {
      {"scenario from a FIFO", {fifo}, fifo + ": not a regular file but a FIFO"},
      {"scenario from /dev/zero", {"/dev/zero"}, "/dev/zero: not a regular file but a character device"},
  };
  for (const auto& c : cases) {
    // Adds the case's name to failures below, which would otherwise point at the same source line
    // for both cases.
    SCOPED_TRACE(c.name);
    std::vector<std::string> command = {VELKOR_SIM};
    command.insert(command.end(), c.arguments.begin(), c.arguments.end());
    const ProgramResult run = runProgram(command);
    EXPECT_TRUE(isOneLineError(run, "velkor-sim", c.mention));
    EXPECT_EQ(run.exitCode, 1);
  }
}

}  // namespace
}  // namespace velkor::test
