// velkor-sim on malformed scenarios and bad options: one clear line, a
// non-zero exit, no report.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/ProgramRun.h"
#include "tests/tools/OneLineError.h"

namespace velkor::test {
namespace {

// Runs velkor-sim once for each row of a table of bad scenarios and bad options, and checks that
// it answers with a single error line. A row carries the arguments, the text of a scenario file
// and a fragment the error line must hold. The parameterised test writes that text into a fresh
// scratch directory, swaps the placeholder arguments for real paths, runs the program and hands
// the result to isOneLineError. To cover another input, a new row is enough as long as its
// arguments use the same placeholders.
struct BadInput {
  const char* name;
  std::vector<std::string> arguments;  // "SCENARIO" is the file holding `scenario`, "DIR" a directory
  // Written to disk for each row, even when the arguments do not name the file; such rows leave it
  // empty.
  std::string scenario;
  const char* mention;  // part of the error line
};

// GoogleTest finds this overload through the argument's namespace and uses it to show the
// parameter. Without it, a failing case would be shown as a dump of the struct's raw bytes.
void PrintTo(const BadInput& input, std::ostream* out) { *out << input.name; }

// Many rows break one rule and leave the rest of the scenario acceptable, so the expected fragment
// points at that rule alone. Several values sit just past a bound: 256 for a register byte,
// 4294967296 (2 to the 32nd) for a 32-bit boot mode, 101 for the deliveries. Where a fragment
// starts with a path such as smbus_faults[0].status, it also pins the place the message reports.
// The names become test names, so they must be unique and made of letters, digits or underscores.
const BadInput kBadInputs[] = {
    // Files that are no scenario.
    {"NotJson", {"SCENARIO"}, "{ this is not json", "not valid JSON"},
    {"EmptyFile", {"SCENARIO"}, "", "not valid JSON"},
    {"TruncatedJson", {"SCENARIO"}, R"({"name": "cut", "registers": {"0x10": )", "not valid JSON"},
    {"RawControlCharacterInAString", {"SCENARIO"}, "{\"name\": \"a\x01b\"}", "not valid JSON"},
    {"InvalidUtf8InAString", {"SCENARIO"}, "{\"name\": \"\xff\"}", "not valid JSON"},
    {"TopLevelIsNoObject", {"SCENARIO"}, "[1, 2]", "expected an object"},
    // Unknown keys, wherever they are.
    {"UnknownTopLevelKey", {"SCENARIO"}, R"({"bootmode": 4})", "bootmode: unknown key (nearest known key: \"boot_mode\")"},
    {"UnknownKeyNamesTheNearestOfItsObject", {"SCENARIO"}, R"({"smbus_faults": [{"stauts": "EFI_TIMEOUT"}]})",
     "smbus_faults[0].stauts: unknown key (nearest known key: \"status\")"},
    {"VariableNameMistyped", {"SCENARIO"}, R"({"variables": {"Setp": {}}})",
     "variables.Setp: needs a \"guid\" (only Setup and MonotonicCounter have one of their own; nearest of them: \"Setup\")"},
    {"UnknownVariableKey", {"SCENARIO"}, R"({"variables": {"Setup": {"gates": [1, 1, 1, 1]}}})",
     "variables.Setup.gates: unknown key"},
    {"UnknownFaultKey", {"SCENARIO"}, R"({"smbus_faults": [{"status": "EFI_DEVICE_ERROR", "when": 1}]})",
     "smbus_faults[0].when: unknown key"},
    {"UnknownKeyWithANewline", {"SCENARIO"}, R"({"boot\nmode": 4})", "unknown key"},
    // Values out of range or of the wrong kind.
    {"RegisterIndexOutOfRange", {"SCENARIO"}, R"({"registers": {"0x100": 1}})", "registers.0x100: out of range"},
    {"RegisterValueOutOfRange", {"SCENARIO"}, R"({"registers": {"0x10": 256}})", "registers.0x10: out of range"},
    {"CmosIndexNotANumber", {"SCENARIO"}, R"({"cmos": {"0xzz": 1}})", "cmos.0xzz: not a number"},
    {"BootModeBeyond32Bits", {"SCENARIO"}, R"({"boot_mode": 4294967296})", "boot_mode: out of range"},
    {"BootModeOfNoName", {"SCENARIO"}, R"({"boot_mode": "BOOT_IN_RECOVERY"})", "boot_mode: unknown boot mode \"BOOT_IN_RECOVERY\""},
    {"BootModeNameInLowerCase", {"SCENARIO"}, R"({"boot_mode": "boot_in_recovery_mode"})", "boot_mode: unknown boot mode"},
    {"NegativeDeliveries", {"SCENARIO"}, R"({"deliveries": -1})", "deliveries"},
    {"TooManyDeliveries", {"SCENARIO"}, R"({"deliveries": 101})", "deliveries: out of range"},
    {"FractionalBootMode", {"SCENARIO"}, R"({"boot_mode": 1.5})", "boot_mode"},
    {"SetupSizeOutOfRange", {"SCENARIO"}, R"({"variables": {"Setup": {"size": 65537}}})",
     "variables.Setup.size: out of range"},
    {"GateOfThreeBytes", {"SCENARIO"}, R"({"variables": {"Setup": {"gate": [1, 1, 1]}}})",
     "variables.Setup.gate: expected four bytes"},
    {"ByteSetPastTheVariable", {"SCENARIO"}, R"({"variables": {"MonotonicCounter": {"set": {"4": 1}}}})",
     "variables.MonotonicCounter.set.4: out of range"},
    {"VariableWithoutGuid", {"SCENARIO"}, R"({"variables": {"Other": {}}})", "variables.Other: needs a \"guid\""},
    {"GuidThatIsNoGuid", {"SCENARIO"}, R"({"variables": {"Other": {"guid": "1234"}}})", "variables.Other.guid"},
    {"FlagThatIsNoBoolean", {"SCENARIO"}, R"({"variable_ppi": "yes"})", "variable_ppi: expected true or false"},
    {"UnknownStatus", {"SCENARIO"}, R"({"boot_mode_status": "EFI_BROKEN"})", "boot_mode_status: unknown status"},
    {"UnknownStatusWithANewline", {"SCENARIO"}, R"({"boot_mode_status": "EFI_\nBROKEN"})", "unknown status"},
    {"SuccessWhereAFailureIsNeeded", {"SCENARIO"}, R"({"smbus_faults": [{"status": "EFI_SUCCESS"}]})",
     "smbus_faults[0].status: expected an error status"},
    {"FaultWithoutStatus", {"SCENARIO"}, R"({"smbus_faults": [{"register": 16}]})", "needs a \"status\""},
    {"FaultRuleOfNothing", {"SCENARIO"}, R"({"smbus_faults": [{}]})",
     "smbus_faults[0]: needs a \"status\", the error the transactions it matches return"},
    {"FaultOfUnknownOperation", {"SCENARIO"}, R"({"smbus_faults": [{"op": "erase", "status": "EFI_TIMEOUT"}]})",
     "smbus_faults[0].op"},
    // The file itself, and the options.
    {"MissingFile", {"/nonexistent/velkor/scenario.json"}, "", "/nonexistent/velkor/scenario.json"},
    {"EmptyStandardInput", {"-"}, "", "standard input: not valid JSON"},
    {"KeepWithoutFirmware", {"--keep", "DIR"}, "", "--keep requires --firmware"},
    {"VersionOfAMissingImage", {"--image", "/nonexistent/velkor/image.efi", "--version"}, "", "/nonexistent/velkor/image.efi"},
    {"DirectoryInsteadOfAFile", {"DIR"}, "", "directory"},
    {"UnknownOption", {"--bogus"}, "", "--bogus"},
    {"DeliveriesWithoutAValue", {"--deliveries"}, "", "--deliveries"},
    {"DeliveriesNotANumber", {"--deliveries", "many"}, "", "--deliveries"},
    {"DeliveriesOutOfRange", {"--deliveries", "101"}, "", "--deliveries"},
    {"TwoScenarioFiles", {"SCENARIO", "SCENARIO"}, "{}", "not expected"},
};

// Holds no state of its own; it ties the test body to the BadInput rows that the instantiation
// below supplies.
class SimBadInput : public ::testing::TestWithParam<BadInput> {};

TEST_P(SimBadInput, AnswersWithOneLineAndANonZeroExit) {
  const BadInput& input = GetParam();
  ScratchDirectory scratch;
  // The scratch directory must outlive the run, since this path and the one put in for "DIR" both
  // point into it.
  const std::string scenario = scratch.file("scenario.json", input.scenario).string();
  std::vector<std::string> command = {VELKOR_SIM};
  for (const std::string& argument : input.arguments) {
    // A placeholder counts only as a whole argument; other words pass through unchanged. The row
    // {"--keep", "DIR"} thus runs as velkor-sim --keep followed by the scratch directory's path.
    command.push_back(argument == "SCENARIO" ? scenario : argument == "DIR" ? scratch.path().string() : argument);
  }
  // The table mixes refused files with bad command lines, which have different exit codes, so no
  // exact code is compared here.
  EXPECT_TRUE(isOneLineError(runProgram(command), "velkor-sim", input.mention));
}

// The generator turns the row's name into the last part of the test name, as in
// Cases/SimBadInput.AnswersWithOneLineAndANonZeroExit/NotJson, so a single row can be picked with
// a filter.
INSTANTIATE_TEST_SUITE_P(Cases, SimBadInput, ::testing::ValuesIn(kBadInputs),
                         [](const ::testing::TestParamInfo<BadInput>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace velkor::test
