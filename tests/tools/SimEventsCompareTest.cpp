// velkor-sim --events and velkor-sim compare as a user meets them: the
// records a kept boot left render as the trace its report showed, and two
// reports compare in the firmware comparison's words and exit codes.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "tests/support/ProgramRun.h"
#include "tools/common/ExitCodes.h"

namespace velkor::test {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;

// Checks velkor-sim against itself: what one run prints or keeps is fed to a later run, and the
// two must agree. The first test boots firmware with --keep, renders the kept events.bin, and
// compares the boot's report with that of a run without firmware. The second makes two reports
// that differ and checks the differences as text and as JSON.
const std::string kScenarios = VELKOR_SCENARIO_DIR;

std::vector<std::string> traceTexts(const nlohmann::json& report) {
  std::vector<std::string> texts;
  // at() throws on a missing key, so a report without a trace fails the test; two empty lists
  // would compare as equal.
  for (const nlohmann::json& event : report.at("trace")) texts.push_back(event.at("text").get<std::string>());
  return texts;
}

TEST(SimEvents, AKeptBootRendersAsTheTraceItsReportShowedAndItsReportAgreesWithTheNativeOne) {
  ScratchDirectory scratch;
  const std::string kept = (scratch.path() / "boot").string();
  const std::string scenario = kScenarios + "/gate-closed.json";
  const ProgramResult boot = runProgram({VELKOR_SIM, "--firmware", VELKOR_OVMF_CODE, "--keep", kept, "--json", scenario});
  // ASSERT, because parsing the output of a failed boot could throw and hide the reason held in
  // err.
  ASSERT_EQ(boot.exitCode, tools::kExitDone) << boot.err;
  const nlohmann::json firmware = nlohmann::json::parse(boot.out);

  const ProgramResult events = runProgram({VELKOR_SIM, "--events", kept + "/events.bin", "--json"});
  ASSERT_EQ(events.exitCode, tools::kExitDone) << events.err;
  const nlohmann::json rendered = nlohmann::json::parse(events.out);
  EXPECT_EQ(rendered.at("board_phase"), "after memory");
  EXPECT_EQ(rendered.at("problems"), nlohmann::json::array());
  // Whole vectors are compared, so order counts here; the text check further down looks for each
  // line by itself.
  EXPECT_EQ(traceTexts(rendered), traceTexts(firmware));

  const ProgramResult text = runProgram({VELKOR_SIM, "--events", kept + "/events.bin"});
  ASSERT_EQ(text.exitCode, tools::kExitDone) << text.err;
  // The newlines on both sides make this match a whole line indented by two spaces, not the start
  // of a longer one.
  for (const std::string& line : traceTexts(firmware)) EXPECT_THAT(text.out, HasSubstr("\n  " + line + "\n"));

  const std::string native = scratch.file("native.json", runProgram({VELKOR_SIM, "--json", scenario}).out).string();
  const std::string fromFirmware = scratch.file("firmware.json", boot.out).string();
  const ProgramResult compared = runProgram({VELKOR_SIM, "compare", native, fromFirmware});
  EXPECT_EQ(compared.exitCode, tools::kExitDone) << compared.out << compared.err;
  // The first argument is the reference and the second is judged against it, so the names come out
  // in the reverse of the argument order.
  EXPECT_EQ(compared.out, fromFirmware + " against " + native + ": agrees\n");
}

TEST(SimCompare, TwoReportsThatDifferAreSaidAsTheFirmwareComparisonSaysThemWithItsExitCode) {
  ScratchDirectory scratch;
  const std::string open = scratch.file("open.json", runProgram({VELKOR_SIM, "--json"}).out).string();
  const std::string closed =
      scratch.file("closed.json", runProgram({VELKOR_SIM, "--json", kScenarios + "/gate-closed.json"}).out).string();

  const ProgramResult same = runProgram({VELKOR_SIM, "compare", open, open});
  EXPECT_EQ(same.exitCode, tools::kExitDone);
  EXPECT_EQ(same.out, open + " against " + open + ": agrees\n");

  const ProgramResult differ = runProgram({VELKOR_SIM, "compare", open, closed});
  EXPECT_EQ(differ.exitCode, tools::kExitDiffers);
  EXPECT_EQ(differ.err, "");
  // The read that differs gives 0x10 in `open` and 0x00 in `closed`. The trace line labels both
  // values; the other two lines give the value of `closed` first and label only that of `open`.
  EXPECT_THAT(linesOf(differ.out),
              ElementsAre(closed + " against " + open + ":",
                          "  DIFFERS: trace line 4: " + open + " \"smbus read  a=1f c=13 -> 0x10 EFI_SUCCESS\", " +
                              closed + " \"smbus read  a=1f c=13 -> 0x00 EFI_SUCCESS\"",
                          "  DIFFERS: VelkorHob #1: data byte 40 is 0xa5, " + open + " 0xf7",
                          "  DIFFERS: register 0x11 ends as 0x00, " + open + " 0x10"));

  const ProgramResult json = runProgram({VELKOR_SIM, "compare", "--json", open, closed});
  EXPECT_EQ(json.exitCode, tools::kExitDiffers);
  const nlohmann::json report = nlohmann::json::parse(json.out);
  EXPECT_EQ(report.at("agrees"), false);
  std::vector<std::string> kinds;
  for (const nlohmann::json& d : report.at("differences")) kinds.push_back(d.at("kind"));
  // One entry for each DIFFERS line above, in the same order.
  EXPECT_THAT(kinds, ElementsAre("trace", "hob_byte", "register"));
}

}  // namespace
}  // namespace velkor::test
