// The firmware run as data: the board PEIM's typed events as the report
// shows them, and the differences from the native run as objects.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "realcore/FirmwareJson.h"
#include "realcore/FirmwareReport.h"
#include "realcore/NativeComparison.h"
#include "realcore/SeenTrace.h"
#include "module/VelkorGuids.h"
#include "sim/model/Guid.h"
#include "sim/native/Run.h"

namespace velkor::realcore {
namespace {

using json = nlohmann::ordered_json;

// Both names are dereferenced unchecked, so each must be one guidOfName knows. They stand above
// kEvents because its rows copy them during static initialization, which runs from top to bottom
// within a source file.
const EFI_GUID kSetupGuid = *sim::guidOfName("SetupVariableGuid");
const EFI_GUID kVariablePpiGuid = *sim::guidOfName("EFI_PEI_READ_ONLY_VARIABLE2_PPI_GUID");

// The parameter turns an event of the model into a TraceEntry, and the return turns that into a
// SeenEntry. PpiPlaced and BootModeSet need no such step and stand in the table as they are.
SeenEntry modelEvent(sim::TraceEntry entry) { return entry; }

// One event with both of its expected forms. The fields leave "text" out because the test fills it
// from line, so the printed line is written once for both checks.
struct EventCase {
  const char* name;
  SeenEntry event;
  std::string line;    // as the report prints it
  const char* fields;  // the fields the event must have, beside "text"
};

// Statuses are those of a 32-bit build, with the error bit at bit 31: EFI_DEVICE_ERROR is error 7,
// so 0x80000007 or 2147483655. JSON numbers are decimal where the line shows hex, so address 0x1F
// is 31. A failed read has a null value even though the event holds 0, while a failed write keeps
// the value it tried to write. An install from the model has neither "status" nor "replaced"; a
// PpiPlaced has both.
const EventCase kEvents[] = {
    {"variable", modelEvent(sim::VariableRead{"Setup", kSetupGuid, 1452, 1452, EFI_SUCCESS}),
     R"(var   get     "Setup" SetupVariableGuid size=1452 -> EFI_SUCCESS size=1452)",
     R"({"kind": "var", "operation": "get", "name": "Setup", "guid": {"name": "SetupVariableGuid",
         "value": "ec87d643-eba4-4bb5-a1e5-3f3e36b20da9"}, "size_in": 1452, "size_out": 1452,
         "status": {"name": "EFI_SUCCESS", "value": 0}})"},
    {"read", modelEvent(sim::SmbusTransaction{0x1F, 0x13, 4, false, 1, 0x10, EFI_SUCCESS}),
     "smbus read  a=1f c=13 -> 0x10 EFI_SUCCESS",
     R"({"kind": "smbus", "operation": "read", "operation_code": 4, "address": 31, "register": 19, "pec": false,
         "length": 1, "value": 16, "status": {"name": "EFI_SUCCESS", "value": 0}, "junk": null})"},
    {"failed read", modelEvent(sim::SmbusTransaction{0x1F, 0x10, 4, false, 1, 0, EFI_DEVICE_ERROR}),
     "smbus read  a=1f c=10 -> EFI_DEVICE_ERROR",
     R"({"kind": "smbus", "operation": "read", "operation_code": 4, "address": 31, "register": 16, "pec": false,
         "length": 1, "value": null, "status": {"name": "EFI_DEVICE_ERROR", "value": 2147483655}, "junk": null})"},
    {"failed read leaving junk", modelEvent(sim::SmbusTransaction{0x1F, 0x00, 4, false, 1, 0, EFI_TIMEOUT, 0x07}),
     "smbus read  a=1f c=00 -> EFI_TIMEOUT, junk 0x07",
     R"({"kind": "smbus", "operation": "read", "operation_code": 4, "address": 31, "register": 0, "pec": false,
         "length": 1, "value": null, "status": {"name": "EFI_TIMEOUT", "value": 2147483666}, "junk": 7})"},
    {"write with pec and length", modelEvent(sim::SmbusTransaction{0x1F, 0x11, 5, true, 2, 0x10, EFI_UNSUPPORTED}),
     "smbus write a=1f c=11 pec len=2 <- 0x10 EFI_UNSUPPORTED",
     R"({"kind": "smbus", "operation": "write", "operation_code": 5, "address": 31, "register": 17, "pec": true,
         "length": 2, "value": 16, "status": {"name": "EFI_UNSUPPORTED", "value": 2147483651},
         "junk": null})"},
    {"replacing install", PpiPlaced{kVariablePpiGuid, true, EFI_SUCCESS},
     "ppi   install EFI_PEI_READ_ONLY_VARIABLE2_PPI_GUID (in place of the firmware's) -> EFI_SUCCESS",
     R"({"kind": "ppi", "operation": "install", "guid": {"name": "EFI_PEI_READ_ONLY_VARIABLE2_PPI_GUID",
         "value": "2ab86ef5-ecb5-4134-b556-3854ca1fe1b4"}, "status": {"name": "EFI_SUCCESS", "value": 0},
         "replaced": true})"},
    {"trigger install", modelEvent(sim::PpiInstalled{VelkorTriggerPpiGuid}), "ppi   install VelkorTriggerPpiGuid",
     R"({"kind": "ppi", "operation": "install", "guid": {"name": "VelkorTriggerPpiGuid",
         "value": "4db945a7-e314-4a17-9b70-d3874629bf3f"}})"},
    {"boot mode set", BootModeSet{0x20, EFI_SUCCESS}, "boot  set     0x20 -> EFI_SUCCESS",
     R"({"kind": "boot", "operation": "set_mode", "mode": 32, "status": {"name": "EFI_SUCCESS", "value": 0}})"},
    {"violation", modelEvent(sim::Violation{"call of unused service GetArpMap"}),
     "VIOLATION call of unused service GetArpMap",
     R"({"kind": "violation", "what": "call of unused service GetArpMap"})"},
};

// Each event prints as the board PEIM's console line printed it before
// its report became records, and carries the model's fields.
TEST(FirmwareJson, BoardEventsPrintAndCarryTheModelsFields) {
  for (const EventCase& c : kEvents) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(seenLine(c.event), c.line);
    json expected = json::parse(c.fields);
    // ordered_json keeps its keys in insertion order and compares them in that order. Added after
    // parsing, "text" is expected as the last key, and the rows above must list their keys in the
    // order seenJson writes them.
    expected["text"] = c.line;
    EXPECT_EQ(seenJson(c.event), expected) << seenJson(c.event).dump(2);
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
  // Starting from the native run's final registers leaves 0x11, changed on the next line, as the
  // one register that differs. The board's HOB list stays empty, which is what gives the hob_count
  // difference.
  outcome.board.registers = native.registersAfter;
  (*outcome.board.registers)[0x11] = 0x55;
  outcome.problems = {"the board PEIM: something it could not do"};
  // The first entry agrees with the native run. The violation is reported as a difference of its
  // own, and the smbus read stands where the native run reads a variable, so there the traces
  // part.
  outcome.trace = {modelEvent(sim::PpiInstalled{VelkorTriggerPpiGuid}),
                   modelEvent(sim::Violation{"call of unused service Notify"}),
                   modelEvent(sim::SmbusTransaction{0x1F, 0x42, 4, false, 1, 0x00, EFI_SUCCESS})};

  const std::vector<Difference> differences = differencesFromNative(native, outcome);
  const json report = firmwareJsonReport(scenario, outcome, differences);
  EXPECT_EQ(report["run"], "firmware");
  EXPECT_FALSE(report["agrees"].get<bool>());
  const json& d = report["differences"];
  // The size is asserted because the elements are indexed below, and operator[] on a const json
  // does not check its bounds. Five also shows that a parted trace counts once, however many
  // native entries follow the parting.
  ASSERT_EQ(d.size(), 5u) << d.dump(2);
  EXPECT_EQ(d[0], json({{"kind", "problem"}, {"text", "the board PEIM: something it could not do"}}));
  EXPECT_EQ(d[1]["kind"], "violation");
  EXPECT_EQ(d[2]["kind"], "trace");
  EXPECT_EQ(d[2]["at"], 2);
  EXPECT_THAT(d[2]["native"].get<std::string>(), ::testing::StartsWith("var   get     \"MonotonicCounter\""));
  EXPECT_EQ(d[2]["firmware"], "smbus read  a=1f c=42 -> 0x00 EFI_SUCCESS");
  // A missing HOB is told by the counts alone; no hob_byte difference is made for it, or there
  // would be more than five.
  EXPECT_EQ(d[3], json({{"kind", "hob_count"}, {"text", "native run has 1 VelkorHob(s), firmware 0"},
                        {"native", 1}, {"firmware", 0}}));
  EXPECT_EQ(d[4], json({{"kind", "register"}, {"text", "register 0x11 ends as 0x55, native 0x10"}, {"at", 0x11},
                        {"native", 0x10}, {"firmware", 0x55}}));
  // The violation keeps its place in the trace although it is also listed among the differences.
  EXPECT_EQ(report["trace"][1]["kind"], "violation");
  // This list compares with the register's value before the run, 0x00, while the difference above
  // compares with the value the native run ends with, 0x10.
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
  // The native HOB's bytes start with an 8-byte header and a 16-byte GUID, which the board's
  // record does not count as data. Skipping 24 of the 72 leaves 48 data bytes, so data byte 40 is
  // byte 64 of the whole HOB.
  SeenHob seen{5, 4, 72, {hob.begin() + 24, hob.end()}};
  seen.data[40] = 0x3F;
  outcome.board.hobs = {seen};

  const std::vector<Difference> differences = differencesFromNative(native, outcome);
  const json report = firmwareJsonReport(scenario, outcome, differences);
  const json* byte = nullptr;
  // The outcome has no trace, so other differences may stand beside this one, and it is looked up
  // by kind rather than by position. The pointer stays valid because report is const and outlives
  // it.
  for (const json& d : report["differences"]) {
    if (d["kind"] == "hob_byte") byte = &d;
  }
  ASSERT_NE(byte, nullptr) << report["differences"].dump(2);
  // "hob" counts the VelkorHobs from 1, while the "index" checked below is the 5 given to the
  // record.
  EXPECT_EQ(*byte, json({{"kind", "hob_byte"}, {"text", "VelkorHob #1: data byte 40 is 0x3f, native 0xf7"},
                         {"hob", 1}, {"at", 40}, {"native", 0xF7}, {"firmware", 0x3F}}));
  const json& shown = report["velkor_hobs"][0];
  EXPECT_EQ(shown["index"], 5);
  EXPECT_EQ(shown["header"]["reserved"], nullptr);
  EXPECT_EQ(shown["header"]["name"]["name"], "VelkorHobGuid");
  // The level is read from data byte 40, so it shows the firmware's changed value and not the
  // native one.
  EXPECT_EQ(shown["level"], 0x3F);
  // The outcome never got any registers, which is reported as null and not as an empty list of
  // changes.
  EXPECT_EQ(report["registers_changed"], nullptr);
}

// The event records are the firmware's: their texts may hold control
// characters and bytes that are not UTF-8, in a name the board saw, in a
// violation's text and in the last console line a problem quotes.
TEST(FirmwareJson, GuestTextIsValidUtf8InJsonAndEscapedInText) {
  const sim::Scenario scenario = sim::defaultScenario();
  const sim::RunResult native = sim::runNative(scenario);
  FirmwareOutcome outcome;
  outcome.board.ended = true;
  // The trigger install again comes first, so the two entries with odd bytes are at 1 and 2 in the
  // report's trace.
  outcome.trace = {modelEvent(sim::PpiInstalled{VelkorTriggerPpiGuid}),
                   modelEvent(sim::VariableRead{"Set\x1b[2Jup", kSetupGuid, 1, 1, EFI_SUCCESS}),
                   modelEvent(sim::Violation{"call of \xff\x1b[2J"})};
  outcome.problems = {"the debug console's last line was \"\xfe\x07\""};

  const std::vector<Difference> differences = differencesFromNative(native, outcome);
  const json report = firmwareJsonReport(scenario, outcome, differences);
  std::string dumped;
  // By default dump throws on a string that is not valid UTF-8, so bad bytes must have been
  // replaced before the report is built.
  ASSERT_NO_THROW(dumped = report.dump()) << "invalid UTF-8 reached the JSON report";
  // ESC is a valid UTF-8 character and survives unchanged, since dump escapes it. The byte 0xFF
  // can't occur in UTF-8, so below it becomes U+FFFD, the bytes EF BF BD.
  EXPECT_EQ(report["trace"][1]["name"], "Set\x1b[2Jup");
  EXPECT_EQ(report["trace"][2]["what"], "call of \xef\xbf\xbd\x1b[2J");
  EXPECT_THAT(dumped, ::testing::Not(::testing::HasSubstr("\xff")));

  // The text report loses nothing: each such byte becomes four printable characters, so 0xFF reads
  // \xff here where the JSON has the replacement character.
  const std::string text = firmwareReport(scenario, outcome, differenceTexts(differences));
  EXPECT_THAT(text, ::testing::HasSubstr("\"Set\\x1b[2Jup\""));
  EXPECT_THAT(text, ::testing::HasSubstr("VIOLATION call of \\xff\\x1b[2J"));
  EXPECT_THAT(text, ::testing::HasSubstr("PROBLEM: the debug console's last line was \"\\xfe\\x07\""));
  // A raw ESC followed by [2J would clear the terminal of whoever prints the report.
  EXPECT_EQ(text.find('\x1b'), std::string::npos) << text;
}

}  // namespace
}  // namespace velkor::realcore
