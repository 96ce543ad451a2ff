// The firmware run as data: the board PEIM's trace lines read back into
// typed events, and the differences from the native run as objects.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "realcore/BoardTraceJson.h"
#include "realcore/FirmwareJson.h"
#include "realcore/FirmwareReport.h"
#include "realcore/NativeComparison.h"
#include "sim/Run.h"

namespace velkor::realcore {
namespace {

using json = nlohmann::ordered_json;

struct LineCase {
  const char* name;
  std::string line;
  const char* fields;  // the fields the event must have, beside "text"
};

const LineCase kLines[] = {
    {"variable", R"(var   get     "Setup" SetupVariableGuid size=1452 -> EFI_SUCCESS size=1452)",
     R"({"kind": "var", "operation": "get", "name": "Setup", "guid": {"name": "SetupVariableGuid",
         "value": "ec87d643-eba4-4bb5-a1e5-3f3e36b20da9"}, "size_in": 1452, "size_out": 1452,
         "status": {"name": "EFI_SUCCESS", "value": 0}})"},
    {"read", "smbus read  a=1f c=13 -> 0x10 EFI_SUCCESS",
     R"({"kind": "smbus", "operation": "read", "operation_code": 4, "address": 31, "register": 19, "pec": false,
         "length": 1, "value": 16, "status": {"name": "EFI_SUCCESS", "value": 0}, "junk": null})"},
    {"failed read", "smbus read  a=1f c=10 -> EFI_DEVICE_ERROR",
     R"({"kind": "smbus", "operation": "read", "operation_code": 4, "address": 31, "register": 16, "pec": false,
         "length": 1, "value": null, "status": {"name": "EFI_DEVICE_ERROR", "value": 2147483655}, "junk": null})"},
    {"failed read leaving junk", "smbus read  a=1f c=00 -> EFI_TIMEOUT, junk 0x07",
     R"({"kind": "smbus", "operation": "read", "operation_code": 4, "address": 31, "register": 0, "pec": false,
         "length": 1, "value": null, "status": {"name": "EFI_TIMEOUT", "value": 2147483666}, "junk": 7})"},
    {"write with pec and length", "smbus write a=1f c=11 pec len=2 <- 0x10 EFI_UNSUPPORTED",
     R"({"kind": "smbus", "operation": "write", "operation_code": 5, "address": 31, "register": 17, "pec": true,
         "length": 2, "value": 16, "status": {"name": "EFI_UNSUPPORTED", "value": 2147483651},
         "junk": null})"},
    {"replacing install",
     "ppi   install EFI_PEI_READ_ONLY_VARIABLE2_PPI_GUID (in place of the firmware's) -> EFI_SUCCESS",
     R"({"kind": "ppi", "operation": "install", "guid": {"name": "EFI_PEI_READ_ONLY_VARIABLE2_PPI_GUID",
         "value": "2ab86ef5-ecb5-4134-b556-3854ca1fe1b4"}, "status": {"name": "EFI_SUCCESS", "value": 0},
         "replaced": true})"},
    {"trigger install", "ppi   install VelkorTriggerPpiGuid",
     R"({"kind": "ppi", "operation": "install", "guid": {"name": "VelkorTriggerPpiGuid",
         "value": "4db945a7-e314-4a17-9b70-d3874629bf3f"}})"},
    {"boot mode set", "boot  set     0x20 -> EFI_SUCCESS",
     R"({"kind": "boot", "operation": "set_mode", "mode": 32, "status": {"name": "EFI_SUCCESS", "value": 0}})"},
    {"violation", "VIOLATION call of unused service GetArpMap",
     R"({"kind": "violation", "what": "call of unused service GetArpMap"})"},
    // Lines the reader cannot take apart stay text.
    {"unknown GUID name", "ppi   install SomeoneElsesGuid -> EFI_SUCCESS", R"({"kind": "board"})"},
    {"unknown operation", "smbus frob  a=1f c=10 -> 0x00 EFI_SUCCESS", R"({"kind": "board"})"},
    {"size beyond 64 bits",
     R"(var   get     "Setup" SetupVariableGuid size=99999999999999999999999 -> EFI_SUCCESS size=0)",
     R"({"kind": "board"})"},
    {"unknown status", "smbus read  a=1f c=10 -> EFI_NOT_A_STATUS", R"({"kind": "board"})"},
    {"something else", "hello", R"({"kind": "board"})"},
};

TEST(FirmwareJson, BoardTraceLinesBecomeTypedEvents) {
  for (const LineCase& c : kLines) {
    SCOPED_TRACE(c.name);
    json expected = json::parse(c.fields);
    expected["text"] = c.line;
    EXPECT_EQ(boardLineJson(c.line), expected) << boardLineJson(c.line).dump(2);
  }
}

// A firmware run that went wrong in every way the comparison can tell:
// a problem, a violation, a trace that parts, a missing VelkorHob and a
// register that ended otherwise.
TEST(FirmwareJson, DifferencesFromTheNativeRunAreObjects) {
  const sim::Scenario scenario = sim::defaultScenario();
  const sim::RunResult native = sim::runNative(scenario);
  FirmwareOutcome outcome;
  outcome.board.phase = "after memory";
  outcome.board.ended = true;
  outcome.board.registers = native.registersAfter;
  (*outcome.board.registers)[0x11] = 0x55;
  outcome.problems = {"the board PEIM: something it could not do"};
  outcome.trace = {BoardTraceLine{"ppi   install VelkorTriggerPpiGuid"},
                   BoardTraceLine{"VIOLATION call of unused service Notify"},
                   BoardTraceLine{"smbus read  a=1f c=42 -> 0x00 EFI_SUCCESS"}};

  const std::vector<Difference> differences = differencesFromNative(native, outcome);
  const json report = firmwareJsonReport(scenario, outcome, differences);
  EXPECT_EQ(report["run"], "firmware");
  EXPECT_FALSE(report["agrees"].get<bool>());
  const json& d = report["differences"];
  ASSERT_EQ(d.size(), 5u) << d.dump(2);
  EXPECT_EQ(d[0], json({{"kind", "problem"}, {"text", "the board PEIM: something it could not do"}}));
  EXPECT_EQ(d[1]["kind"], "violation");
  EXPECT_EQ(d[2]["kind"], "trace");
  EXPECT_EQ(d[2]["at"], 2);
  EXPECT_THAT(d[2]["native"].get<std::string>(), ::testing::StartsWith("var   get     \"MonotonicCounter\""));
  EXPECT_EQ(d[2]["firmware"], "smbus read  a=1f c=42 -> 0x00 EFI_SUCCESS");
  EXPECT_EQ(d[3], json({{"kind", "hob_count"}, {"text", "native run has 1 VelkorHob(s), firmware 0"},
                        {"native", 1}, {"firmware", 0}}));
  EXPECT_EQ(d[4], json({{"kind", "register"}, {"text", "register 0x11 ends as 0x55, native 0x10"}, {"at", 0x11},
                        {"native", 0x10}, {"firmware", 0x55}}));
  EXPECT_EQ(report["trace"][1]["kind"], "violation");
  EXPECT_EQ(report["registers_changed"][0], json({{"index", 0x11}, {"before", 0x00}, {"after", 0x55}}));
  EXPECT_EQ(report["firmware"]["problems"], json({"the board PEIM: something it could not do"}));
}

// A HOB byte that differs names its HOB and data byte; the board PEIM does
// not show the header's reserved field, which is null.
TEST(FirmwareJson, AVelkorHobByteDifferenceNamesItsHobAndByte) {
  const sim::Scenario scenario = sim::defaultScenario();
  const sim::RunResult native = sim::runNative(scenario);
  ASSERT_EQ(native.velkorHobs.size(), 1u);
  const std::vector<uint8_t>& hob = native.velkorHobs[0];
  FirmwareOutcome outcome;
  outcome.board.ended = true;
  SeenHob seen{5, 4, 72, {hob.begin() + 24, hob.end()}};
  seen.data[40] = 0x3F;
  outcome.board.hobs = {seen};

  const std::vector<Difference> differences = differencesFromNative(native, outcome);
  const json report = firmwareJsonReport(scenario, outcome, differences);
  const json* byte = nullptr;
  for (const json& d : report["differences"]) {
    if (d["kind"] == "hob_byte") byte = &d;
  }
  ASSERT_NE(byte, nullptr) << report["differences"].dump(2);
  EXPECT_EQ(*byte, json({{"kind", "hob_byte"}, {"text", "VelkorHob #1: data byte 40 is 0x3f, native 0xf7"},
                         {"hob", 1}, {"at", 40}, {"native", 0xF7}, {"firmware", 0x3F}}));
  const json& shown = report["velkor_hobs"][0];
  EXPECT_EQ(shown["index"], 5);
  EXPECT_EQ(shown["header"]["reserved"], nullptr);
  EXPECT_EQ(shown["header"]["name"]["name"], "VelkorHobGuid");
  EXPECT_EQ(shown["level"], 0x3F);
  EXPECT_EQ(report["registers_changed"], nullptr);
}

// The console is the firmware's: what it prints may hold control
// characters and bytes that are not UTF-8, in the board's lines, in the
// last line a problem quotes and in the lines a difference quotes.
TEST(FirmwareJson, ConsoleTextIsValidUtf8InJsonAndEscapedInText) {
  const sim::Scenario scenario = sim::defaultScenario();
  const sim::RunResult native = sim::runNative(scenario);
  FirmwareOutcome outcome;
  outcome.board.ended = true;
  const std::string hostile = "var   get     \"Set\xff\x1b[2Jup\" SetupVariableGuid size=1 -> EFI_SUCCESS size=1";
  outcome.trace = {BoardTraceLine{"ppi   install VelkorTriggerPpiGuid"}, BoardTraceLine{hostile}};
  outcome.problems = {"the debug console's last line was \"\xfe\x07\""};

  const std::vector<Difference> differences = differencesFromNative(native, outcome);
  const json report = firmwareJsonReport(scenario, outcome, differences);
  std::string dumped;
  ASSERT_NO_THROW(dumped = report.dump()) << "invalid UTF-8 reached the JSON report";
  EXPECT_EQ(report["trace"][1]["name"], "Set\xef\xbf\xbd\x1b[2Jup");
  EXPECT_THAT(dumped, ::testing::Not(::testing::HasSubstr("\xff")));

  const std::string text = firmwareReport(scenario, outcome, differenceTexts(differences));
  EXPECT_THAT(text, ::testing::HasSubstr("\"Set\\xff\\x1b[2Jup\""));
  EXPECT_THAT(text, ::testing::HasSubstr("PROBLEM: the debug console's last line was \"\\xfe\\x07\""));
  EXPECT_EQ(text.find('\x1b'), std::string::npos) << text;
}

}  // namespace
}  // namespace velkor::realcore
