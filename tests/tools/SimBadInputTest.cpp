// velkor-sim on malformed scenarios, bad options and trials it cannot
// make: one clear line in our words, the exit code of the kind of mistake,
// no report and nothing written.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/ProgramRun.h"
#include "tests/tools/OneLineError.h"

namespace velkor::test {
namespace {

// A scenario or a file refused (1), or the command line (2).
constexpr int kRefused = 1;
// Expected when the options are at fault, even if the files they name are good, as in
// GdbPortOutOfRange. A bad file under well-formed options gives kRefused, as in TeImageAsTheImage.
constexpr int kUsage = 2;

// One run of velkor-sim and the answer it must give. The test writes `scenario` to a file,
// replaces the placeholder words in `arguments` with real paths and runs the program. It then
// checks the error line against `mention`, the exit code against `exitCode`, and the directory for
// stray files. A row that names no "SCENARIO" still gets the file, empty.
struct BadInput {
  // Ends up in the test's name, so it must be unique here and hold just letters, digits and
  // underscores, or GoogleTest stops before running the tests.
  const char* name;
  // "SCENARIO" is the file holding `scenario`, "DIR" a directory, "EFI" and
  // "TE" the built image in its two forms, "CODE" Debian's OVMF CODE image.
  std::vector<std::string> arguments;
  // A std::string and not a char pointer, because content may hold a NUL: the row whose first
  // event record lies about its size has one as its second byte. It passes its length, 4, since
  // the literal alone would end after the first byte.
  std::string scenario;
  // A substring, so a row may check the key, the reason or both: "deliveries" alone accepts any
  // complaint that names the key, "deliveries: out of range" just the one.
  const char* mention;  // part of the error line
  // Last and with a default, so rows about a refused file can leave it out and rows about the
  // options add kUsage. A field placed after it could not be set without spelling this one out
  // too.
  int exitCode = kRefused;
};

// Failure messages show the row's name through this overload; GoogleTest would otherwise dump the
// bytes of the struct.
void PrintTo(const BadInput& input, std::ostream* out) { *out << input.name; }

// Several rows step just past a limit: 101 deliveries where COUNT ends at 100, register value 256
// where a byte ends at 255, boot mode 4294967296 where 32 bits end at 4294967295.
// GateBeyondAShortSetup shows a derived bound: the last gate byte lies at offset 951, so the
// variable needs 951 + 1 = 952 bytes and 900 are too few. Messages about a value inside the
// scenario name the way to it, with array indexes from 0, as in smbus_faults[0].status.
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
    {"StatusMistyped", {"SCENARIO"}, R"({"boot_mode_status": "EFI_DEVICE_EROR"})",
     "boot_mode_status: unknown status \"EFI_DEVICE_EROR\" (nearest known status: \"EFI_DEVICE_ERROR\")"},
    {"BootModeMistyped", {"SCENARIO"}, R"({"boot_mode": "BOOT_IN_RECOVERY"})",
     "nearest known boot mode: \"BOOT_IN_RECOVERY_MODE\""},
    {"GateBeyondAShortSetup", {"SCENARIO"}, R"({"variables": {"Setup": {"size": 900, "gate": [1, 1, 1, 1]}}})",
     "variables.Setup.gate: the variable holds 900 bytes and the gate bytes lie at offsets 936, 941, 946 and 951: "
     "give it a \"size\" of at least 952"},
    {"JsonSyntaxSaysWhereInOurWords", {"SCENARIO"}, "{ this", "not valid JSON at line 1, column 4: invalid literal"},
    // The file itself, and the options.
    {"MissingFile", {"/nonexistent/velkor/scenario.json"}, "",
     "/nonexistent/velkor/scenario.json: cannot open the file: No such file or directory"},
    {"EmptyStandardInput", {"-"}, "", "standard input: not valid JSON"},
    {"KeepWithoutFirmware", {"--keep", "DIR"}, "", "--keep goes only with --firmware", kUsage},
    {"VersionOfAMissingImage", {"--image", "/nonexistent/velkor/image.efi", "--version"}, "", "/nonexistent/velkor/image.efi"},
    {"DirectoryInsteadOfAFile", {"DIR"}, "", "not a regular file but a directory"},
    {"UnknownOption", {"--bogus"}, "", "unknown option --bogus", kUsage},
    {"UnknownOptionNamesTheNearest", {"--jsn"}, "", "unknown option --jsn (nearest: --json)", kUsage},
    {"DeliveriesWithoutAValue", {"--deliveries"}, "", "--deliveries needs a value: COUNT", kUsage},
    {"DeliveriesNotANumber", {"--deliveries", "many"}, "", "--deliveries many: not a count; COUNT is 0 to 100", kUsage},
    {"DeliveriesOutOfRange", {"--deliveries", "101"}, "", "--deliveries 101: out of range; COUNT is 0 to 100", kUsage},
    {"DeliveriesGivenTwice", {"--deliveries", "1", "--deliveries", "2"}, "",
     "--deliveries is given more than once; give it once", kUsage},
    {"GdbPortOutOfRange", {"--image", "EFI", "--gdb", "99999"}, "",
     "--gdb 99999: out of range; PORT is 0 to 65535, 0 taking any free port", kUsage},
    {"GdbPortNegative", {"--image", "EFI", "--gdb", "-1"}, "", "--gdb -1: not a port", kUsage},
    {"ImageAndFirmwareTogether", {"--image", "EFI", "--firmware", "CODE"}, "",
     "--image and --firmware cannot be given together: choose one", kUsage},
    {"TwoScenarioFiles", {"SCENARIO", "SCENARIO"}, "{}", "is a second scenario; velkor-sim runs one scenario at a time",
     kUsage},
    {"TeImageAsTheImage", {"--image", "TE"}, "", "VelkorPei.te is a TE image, not a PE32 image", kRefused},
    // Trials refused before QEMU starts.
    {"VarsThatIsACodeImage", {"--firmware", "CODE", "--vars", "CODE"}, "",
     "a CODE image (a volume of firmware files), not a variable store"},
    {"NoVariablePpiAfterMemory", {"--firmware", "CODE", "SCENARIO"}, R"({"variable_ppi": false})",
     "the scenario has no variable PPI, which a boot after memory cannot give: the firmware has installed its own "
     "by then; boot it with --before-memory"},
    {"NotifyPpiFailingInTheRealCore", {"--firmware", "CODE", "--before-memory", "SCENARIO"},
     R"({"notify_ppi_status": "EFI_OUT_OF_RESOURCES"})",
     "a real PEI core's NotifyPpi cannot be made to fail (EFI_OUT_OF_RESOURCES): run the scenario without --firmware"},
    // Kept records and reports.
    {"EventsOfAMissingFile", {"--events", "/nonexistent/velkor/events.bin"}, "",
     "/nonexistent/velkor/events.bin: cannot open the file: No such file or directory"},
    {"EventsOfNoRecords", {"--events", "SCENARIO"}, "", "no event records of the board PEIM"},
    {"EventsWithAScenario", {"--events", "SCENARIO", "SCENARIO"}, "", "--events renders records already made", kUsage},
    {"CompareOfOneReport", {"compare", "SCENARIO"}, "{}", "compare takes two reports", kUsage},
    {"CompareOfAScenario", {"compare", "SCENARIO", "SCENARIO"}, R"({"name": "x"})",
     "not a report of this velkor-sim's --json"},
    {"CompareOfThreeReports", {"compare", "SCENARIO", "SCENARIO", "SCENARIO"}, "{}", "compare takes nothing more", kUsage},
    {"EventsOfADirectory", {"--events", "DIR"}, "", "not a regular file but a directory"},
    {"EventsWhoseFirstRecordLiesAboutItsSize", {"--events", "SCENARIO"}, std::string("\x01\x00\xff\xff", 4),
     "event record 1 at byte 0: it says it is 65535 bytes, but a BEGIN record is 16"},
    {"CompareOfADirectory", {"compare", "DIR", "SCENARIO"}, "{}", "not a regular file but a directory"},
    {"CompareOfADevice", {"compare", "/dev/zero", "SCENARIO"}, "{}", "/dev/zero: not a regular file but a character device"},
    {"CompareOfAReportWhoseFieldsLie", {"compare", "SCENARIO", "SCENARIO"},
     R"({"format": 2, "trace": [{"kind": "var", "text": 7}], "velkor_hobs": [{"header": 1}]})",
     "a report whose fields are not of the kinds velkor-sim writes"},
};

// The parameter is all this fixture adds; the files of a run are made in the test body and are
// local to it.
class SimBadInput : public ::testing::TestWithParam<BadInput> {};

// The checks are EXPECT and not ASSERT, so a row whose wording is off still has its exit code, its
// phrases and its leftover files checked in the same run.
TEST_P(SimBadInput, AnswersWithOneLineAndANonZeroExit) {
  const BadInput& input = GetParam();
  ScratchDirectory scratch;
  // Written for each row, including those that never mention it, because the last check expects
  // exactly this one file in the directory.
  const std::string scenario = scratch.file("scenario.json", input.scenario).string();
  const std::string imageDir = VELKOR_IMAGE_DIR;
  // The program's path goes first and the row's arguments follow in their own order, which matters
  // to the compare rows, where the first word is the subcommand.
  std::vector<std::string> command = {VELKOR_SIM};
  for (const std::string& argument : input.arguments) {
    // The swap is by whole word, so "/dev/zero" and "--keep" go through untouched. "SCENARIO" may
    // come more than once and gives the same path each time: CompareOfThreeReports passes one file
    // three times. "DIR" is the scratch directory itself, so a file the program left there would
    // show up in the listing below.
    command.push_back(argument == "SCENARIO" ? scenario
                      : argument == "DIR"    ? scratch.path().string()
                      : argument == "EFI"    ? imageDir + "/VelkorPei.efi"
                      : argument == "TE"     ? imageDir + "/VelkorPei.te"
                      : argument == "CODE"   ? std::string(VELKOR_OVMF_CODE)
                                             : argument);
  }
  // Kept in a variable because the exit code and the error text are looked at again after the
  // one-line check.
  const ProgramResult result = runProgram(command);
  EXPECT_TRUE(isOneLineError(result, "velkor-sim", input.mention));
  // isOneLineError asks only for a non-zero code; this tells 1, a refused file, from 2, a wrong
  // command line. The error text is printed on a mismatch, since it shows which mistake the
  // program took the input for.
  EXPECT_EQ(result.exitCode, input.exitCode) << result.err;
  // The parsers' own words never reach the user.
  for (const char* word : {"json.exception", "Could not convert", "At Most", "not expected", "is required"}) {
    // The search is case-sensitive and covers the whole error text. A `mention` holding one of
    // these phrases could therefore never pass, so new messages have to be worded around them:
    // "needs a value" passes where "is required" would not. The tag "json.exception" is what
    // nlohmann/json puts into its exception texts.
    EXPECT_EQ(result.err.find(word), std::string::npos) << result.err;
  }
  // Nothing is written beside the inputs.
  std::vector<std::filesystem::path> left;
  // Lists the top level only: a subdirectory appears by name, without what it holds. The order of
  // entries is unspecified, which does no harm while one name is expected; with two, the list
  // would need sorting first.
  for (const auto& entry : std::filesystem::directory_iterator(scratch.path())) left.push_back(entry.path().filename());
  // Catches an extra file and also a scenario.json that has gone. A second name in these braces
  // would put a bare comma into the macro's arguments, so the vector would then have to stand in
  // parentheses or in a variable.
  EXPECT_EQ(left, std::vector<std::filesystem::path>{"scenario.json"});
}

// The lambda makes each row's name the end of the test name, as in
// Cases/SimBadInput.AnswersWithOneLineAndANonZeroExit/NotJson. Without it rows would be numbered,
// and one added in the middle would renumber those after it.
INSTANTIATE_TEST_SUITE_P(Cases, SimBadInput, ::testing::ValuesIn(kBadInputs),
                         [](const ::testing::TestParamInfo<BadInput>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace velkor::test
