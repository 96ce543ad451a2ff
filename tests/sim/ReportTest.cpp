// What the run report tells a person and a program.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "sim/report/JsonReport.h"
#include "sim/report/Report.h"
#include "sim/native/Run.h"
#include "sim/model/Trace.h"

namespace velkor::test {
namespace {

using ::testing::HasSubstr;
using ::testing::MatchesRegex;
using ::testing::Not;

// Boot mode 0x20 alone moves the default scenario onto the defaults path, so one run shows the
// default level 0x7f, the 0x90 mark in CMOS 0xee and the closing message of that path.
TEST(Report, TextNamesThePathTheStateChangesAndTheTrace) {
  sim::Scenario s = sim::defaultScenario();
  s.bootMode = 0x20;
  const std::string text = sim::textReport(s, sim::runNative(s));
  EXPECT_THAT(text, HasSubstr("Delivery 1: defaults path, boot mode 0x20: recovery boot; result EFI_SUCCESS"));
  EXPECT_THAT(text, HasSubstr("byte 40 (level) 0x7f"));
  EXPECT_THAT(text, HasSubstr("CMOS 0xee: 0x00 -> 0x90"));
  EXPECT_THAT(text, HasSubstr("register 0x13: 0x10 -> 0x00"));
  // The trace folds one CMOS access into a single line: 30 delay writes after the index and 30
  // after the data make the +60.
  EXPECT_THAT(text, HasSubstr("  cmos  write 0xee <- 0x90 (+60 delay writes)\n"));
  EXPECT_THAT(text, HasSubstr("HOB[1]: Type = 0x0004 (GUID Extension), Length = 0x0048, Name = VelkorHobGuid"));
  EXPECT_THAT(text, HasSubstr("  [KelOcDebug] VelkorPeiEntryPoint[End]\n"));
  EXPECT_THAT(text, Not(HasSubstr("VIOLATIONS")));
}

// The SMBus PPI is looked up only after Setup has been read, so this run gets past the variables
// and then stops. The failing status becomes the result of the delivery.
TEST(Report, TextExplainsAnEarlyEnd) {
  sim::Scenario s = sim::defaultScenario();
  s.smbusPpi = false;
  const std::string text = sim::textReport(s, sim::runNative(s));
  EXPECT_THAT(text, HasSubstr("Delivery 1: ended early, EFI_PEI_SMBUS2_PPI_GUID was not found (EFI_NOT_FOUND); "
                              "result EFI_NOT_FOUND"));
}

TEST(Report, JsonCarriesTheSameFactsAsData) {
  const sim::Scenario s = sim::defaultScenario();
  const nlohmann::ordered_json report = sim::jsonReport(s, sim::runNative(s));
  EXPECT_EQ(report["format"], sim::kReportFormat);
  EXPECT_EQ(report["run"], "model");
  EXPECT_EQ(report["entry_status"], nlohmann::ordered_json({{"name", "EFI_SUCCESS"}, {"value", 0}}));
  ASSERT_EQ(report["deliveries"].size(), 1u);
  // The level is put together from the low nibbles of two registers: high byte 15 gives 0xF, low
  // byte 7 gives 0x7, and 0xF7 is 247. An ordered_json object compares its keys in order too, so
  // moving a field in the report breaks this line.
  EXPECT_EQ(report["deliveries"][0], nlohmann::ordered_json::parse(R"({"path": "normal", "reason": "level_recorded",
      "explanation": "gate open: level 0xf7 recorded", "result": {"name": "EFI_SUCCESS", "value": 0},
      "facts": {"boot_mode": {"mode": 0, "status": {"name": "EFI_SUCCESS", "value": 0}}, "gate_open": true,
                "level": 247,
                "level_registers": {"high": {"status": {"name": "EFI_SUCCESS", "value": 0}, "byte": 15},
                                    "low": {"status": {"name": "EFI_SUCCESS", "value": 0}, "byte": 7}},
                "defaults_causes": [], "missing_ppi": null, "failure": null}})"));
  EXPECT_EQ(report["state"]["cmos"][0], nlohmann::ordered_json({{"index", 0xCF}, {"before", 0x00}, {"after", 0xF7}}));
  EXPECT_EQ(report["state"]["registers"][1],
            nlohmann::ordered_json({{"index", 0x13}, {"before", 0x10}, {"after", 0x00}}));
  ASSERT_EQ(report["velkor_hobs"].size(), 1u);
  const auto& hob = report["velkor_hobs"][0];
  EXPECT_EQ(hob["header"]["type"], 4);
  EXPECT_EQ(hob["header"]["length"], 72);
  EXPECT_EQ(hob["header"]["reserved"], 0);
  EXPECT_EQ(hob["header"]["name"]["name"], "VelkorHobGuid");
  // Two hex digits a byte: the 40 zeroed data bytes give 80 zeros. The level is byte 40, and the
  // seven bytes after it still hold the fill they had when the HOB was created.
  EXPECT_EQ(hob["data"], std::string(80, '0'));
  EXPECT_EQ(hob["level"], 0xF7);
  EXPECT_EQ(hob["reserved"], "a5a5a5a5a5a5a5");
  EXPECT_EQ(report["messages"].back(), "[KelOcDebug] VelkorPeiInit - End, VELKOR_CMOS = 0xf7\n");
  EXPECT_TRUE(report["violations"].empty());
}

// The events a CI script looks for, with their arguments as numbers.
TEST(Report, JsonTraceEventsAreTypedAndGroupedAsTheTextTrace) {
  const sim::Scenario s = sim::defaultScenario();
  const sim::RunResult r = sim::runNative(s);
  const nlohmann::ordered_json trace = sim::jsonReport(s, r)["trace"];
  const std::vector<std::string> lines = sim::renderTrace(r.trace);
  // The loop below indexes the JSON trace by the number of text lines, so a difference in size has
  // to end the test here.
  ASSERT_EQ(trace.size(), lines.size()) << trace.dump(2);
  for (size_t i = 0; i < lines.size(); ++i) EXPECT_EQ(trace[i]["text"], lines[i]);

  // Returns a copy of the first matching event, or a null value when there is none, which then
  // fails the comparison. The kind is tested before the predicate runs, because a const JSON
  // object must not be indexed with a key it lacks, and events of other kinds may lack it.
  auto find = [&](const char* kind, auto&& match) {
    for (const auto& e : trace) {
      if (e["kind"] == kind && match(e)) return e;
    }
    return nlohmann::ordered_json();
  };
  const auto level = find("smbus", [](const auto& e) { return e["register"] == 0x10; });
  EXPECT_EQ(level, nlohmann::ordered_json::parse(R"({"kind": "smbus", "operation": "read", "operation_code": 4,
      "address": 31, "register": 16, "pec": false, "length": 1, "value": 15,
      "status": {"name": "EFI_SUCCESS", "value": 0}, "junk": null,
      "text": "smbus read  a=1f c=10 -> 0x0f EFI_SUCCESS"})"));
  const auto recorded = find("cmos", [](const auto& e) { return e["operation"] == "write"; });
  // The numbers are the decimal forms of those in the text: 207 is 0xcf, 247 is 0xf7 and 114 is
  // port 0x72. The raw string needs its own delimiter because the text contains a closing
  // parenthesis followed by a quote, which would end a plain one.
  EXPECT_EQ(recorded, nlohmann::ordered_json::parse(R"j({"kind": "cmos", "operation": "write", "index": 207,
      "value": 247, "delay_writes": 60, "index_port": 114, "text": "cmos  write 0xcf <- 0xf7 (+60 delay writes)"})j"));
  const auto setup = find("var", [](const auto& e) { return e["name"] == "Setup"; });
  EXPECT_EQ(setup["guid"]["name"], "SetupVariableGuid");
  EXPECT_THAT(setup["guid"]["value"].get<std::string>(), MatchesRegex("[0-9a-f-]{36}"));
  EXPECT_EQ(setup["size_in"], 1452);
  EXPECT_EQ(setup["size_out"], 1452);
  const auto located = find("ppi", [](const auto& e) { return e["operation"] == "locate"; });
  EXPECT_EQ(located["instance"], 0);
  EXPECT_EQ(located["status"]["value"], 0);
}

// What the text shows as missing or as a bare number is null in the JSON.
TEST(Report, JsonGivesNullWhereThereIsNoValue) {
  sim::Scenario s = sim::defaultScenario();
  s.bootModeStatus = 0x8000ABCD;
  // The failing boot mode puts the run on the defaults path, which reads 0x13 and 0x11 but not the
  // level registers, so both faults are sure to be met. Only the second one leaves a junk byte
  // behind.
  s.smbusFaults.push_back({sim::SmbusOp::Read, 0x13, std::nullopt, EFI_DEVICE_ERROR});
  s.smbusFaults.push_back({sim::SmbusOp::Read, 0x11, std::nullopt, EFI_TIMEOUT, 0x5A});
  const nlohmann::ordered_json report = sim::jsonReport(s, sim::runNative(s));
  // These point into the report, which outlives them. They start as null so that an event missing
  // from the trace stops the test at an ASSERT instead of being dereferenced.
  const nlohmann::ordered_json* boot = nullptr;
  const nlohmann::ordered_json* failedRead = nullptr;
  const nlohmann::ordered_json* junkRead = nullptr;
  for (const auto& e : report["trace"]) {
    if (e["kind"] == "boot") boot = &e;
    if (e["kind"] == "smbus" && e["register"] == 0x13) failedRead = &e;
    if (e["kind"] == "smbus" && e["register"] == 0x11) junkRead = &e;
  }
  ASSERT_NE(boot, nullptr) << report["trace"].dump(2);
  EXPECT_EQ((*boot)["mode"], nullptr);
  EXPECT_EQ((*boot)["status"], nlohmann::ordered_json({{"name", nullptr}, {"value", 0x8000ABCDu}}));
  ASSERT_NE(failedRead, nullptr) << report["trace"].dump(2);
  EXPECT_EQ((*failedRead)["value"], nullptr);
  EXPECT_EQ((*failedRead)["status"]["name"], "EFI_DEVICE_ERROR");
  EXPECT_EQ((*failedRead)["junk"], nullptr);
  ASSERT_NE(junkRead, nullptr) << report["trace"].dump(2);
  // A byte that came with a failed read is kept out of the value field, so a program reading the
  // report cannot take it for register data.
  EXPECT_EQ((*junkRead)["value"], nullptr);
  EXPECT_EQ((*junkRead)["junk"], 0x5A);
  EXPECT_EQ((*junkRead)["text"], "smbus read  a=1f c=11 -> EFI_TIMEOUT, junk 0x5a");
  EXPECT_EQ(report["deliveries"][0]["reason"], "boot_mode_failed");
  EXPECT_EQ(report["deliveries"][0]["facts"]["boot_mode"]["mode"], nullptr);
  EXPECT_EQ(report["deliveries"][0]["facts"]["failure"]["value"], 0x8000ABCDu);

  const auto& handoff = report["hob_list"][0];
  EXPECT_EQ(handoff["type_name"], "Handoff");
  EXPECT_EQ(handoff["name"], nullptr);
  EXPECT_EQ(handoff["data"], nullptr);
  const auto& velkor = report["hob_list"][1];
  EXPECT_EQ(velkor["index"], 1);
  EXPECT_EQ(velkor["length"], 72);
  EXPECT_EQ(velkor["name"]["name"], "VelkorHobGuid");
  // A HOB of 72 bytes less 24 of header and GUID leaves 48 data bytes, or 96 hex digits.
  EXPECT_EQ(velkor["data"].get<std::string>().size(), 96u);
}

// Text from the scenario and from the guest reaches neither report raw: no
// control character in the text report, valid UTF-8 in the JSON one.
TEST(Report, OutsideTextIsEscapedInTextAndValidInJson) {
  sim::Scenario s = sim::defaultScenario();
  // The explicit length of 9 keeps the trailing NUL, which the constructor taking only a C string
  // would drop.
  s.name = std::string("name\x1b[2J\0", 9);
  s.description = "line one\nline two \xff";
  sim::RunResult result = sim::runNative(s);
  // The messages are replaced after the run, so the test decides what the guest said. The bytes c2
  // 9b are valid UTF-8 for the control character U+009B, while ff is not valid anywhere in UTF-8;
  // the two reports treat them differently.
  result.messages = {"\x1b[31mred\xc2\x9b\xff\n"};
  const std::string text = sim::textReport(s, result);
  EXPECT_THAT(text, HasSubstr("Scenario: name\\x1b[2J\\x00\n"));
  EXPECT_THAT(text, HasSubstr("  line one\\nline two \\xff\n"));
  EXPECT_THAT(text, HasSubstr("  \\x1b[31mred\\u009b\\xff\n"));
  for (char c : text) {
    // The cast matters where char is signed: a byte of 0x80 or more would be negative there and be
    // taken for a control character.
    EXPECT_TRUE(c == '\n' || (static_cast<unsigned char>(c) >= 0x20 && c != 0x7f)) << static_cast<int>(c);
  }
  const nlohmann::ordered_json report = sim::jsonReport(s, result);
  const std::string dumped = report.dump();  // throws on invalid UTF-8
  // The three bytes at the end are U+FFFD, put in place of the invalid ff. The newline stays as it
  // is, since JSON escapes it when the report is dumped.
  EXPECT_EQ(report["scenario"]["description"], "line one\nline two \xef\xbf\xbd");
  EXPECT_EQ(report["messages"][0], "\x1b[31mred\xc2\x9b\xef\xbf\xbd\n");
  EXPECT_EQ(nlohmann::ordered_json::parse(dumped), report);
}

}  // namespace
}  // namespace velkor::test
