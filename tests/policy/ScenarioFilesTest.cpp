// The example scenarios take the path each was written for, and a bad
// scenario is refused with a message that names what is wrong.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "sim/report/RunExplanation.h"
#include "sim/scenario/ScenarioJson.h"
#include "sim/model/Status.h"
#include "tests/support/RunQueries.h"
#include "tests/support/RunUnderTest.h"

namespace velkor::test {
namespace {

using ::testing::IsEmpty;

// The path and the result are separate expectations: smbus-all-fail-defaults.json takes the
// defaults path and still returns EFI_DEVICE_ERROR. Rows that leave out deliveries expect one.
struct ExampleCase {
  const char* file;
  const char* path;
  EFI_STATUS result;
  size_t deliveries = 1;
};

TEST(ScenarioFiles, EachExampleTakesItsPath) {
  const ExampleCase cases[] = {
      {"normal-level-recorded.json", "normal", EFI_SUCCESS},
      {"gate-closed.json", "normal", EFI_SUCCESS},
      {"invalid-level.json", "normal", EFI_SUCCESS},
      {"first-boot.json", "defaults", EFI_SUCCESS},
      {"recovery-boot.json", "defaults", EFI_SUCCESS},
      {"boot-mode-error.json", "defaults", EFI_SUCCESS},
      {"setup-missing.json", "ended early", EFI_NOT_FOUND},
      {"smbus-ppi-missing.json", "ended early", EFI_NOT_FOUND},
      {"variable-ppi-missing.json", "ended early", EFI_NOT_FOUND},
      {"smbus-all-fail.json", "normal", EFI_SUCCESS},
      {"smbus-all-fail-defaults.json", "defaults", EFI_DEVICE_ERROR},
      {"smbus-read-junk.json", "normal", EFI_SUCCESS},
      {"second-delivery.json", "normal", EFI_SUCCESS, 2},
  };
  for (const ExampleCase& c : cases) {
    SCOPED_TRACE(c.file);
    // VELKOR_SCENARIO_DIR has to be defined by the build as the directory of the example files. A
    // file that cannot be opened throws ScenarioError, which ends the test at that row.
    const sim::Scenario s = sim::loadScenarioFile(std::string(VELKOR_SCENARIO_DIR) + "/" + c.file);
    const sim::RunResult r = run(s);
    SCOPED_TRACE(traceText(r));
    EXPECT_THAT(r.violations, IsEmpty());
    const auto explained = sim::explainDeliveries(r.deliveries);
    // The count is checked before the loop, since an empty list would otherwise pass without
    // comparing anything.
    ASSERT_EQ(explained.size(), c.deliveries);
    // With more than one delivery, as in second-delivery.json, every one of them must take the
    // same path and return the same status.
    for (const auto& d : explained) {
      EXPECT_EQ(sim::pathName(d.path), c.path);
      EXPECT_EQ(sim::statusText(d.result), sim::statusText(c.result));
    }
  }
}

// The input mixes the spellings a number may have: a plain JSON number, a hex string with 0x, and
// a decimal string. Keys follow the same reading, so "0x10" is 16 and "20" is twenty.
TEST(ScenarioFiles, JsonGivesTheBoardItDescribes) {
  sim::Scenario s = sim::scenarioFromJson(R"({
    "boot_mode": 17, "boot_mode_status": "0x80000007", "smbus_ppi": false,
    "variables": {"Setup": {"size": 960, "fill": "0x02", "gate": [1, 1, 1, 1], "set": {"0x10": 9, "20": "0xff"}},
                  "Other": {"guid": "{01368881-C4AD-4B1D-B631-D57A8EC8DB6B}", "size": 2, "status": "EFI_NOT_READY"}},
    "registers": {"0x13": "0x5a"}, "cmos": {"207": 1},
    "smbus_faults": [{"op": "write", "register": "0x11", "transaction": 3, "status": "EFI_TIMEOUT"},
                     {"register": "0x10", "status": "EFI_DEVICE_ERROR", "junk": "0x0f"}],
    "deliveries": 3 })");
  EXPECT_EQ(s.bootMode, 0x11u);
  // 0x80000007 is the error bit plus code 7, which is EFI_DEVICE_ERROR when a status is 32 bits
  // wide.
  EXPECT_EQ(s.bootModeStatus, EFI_DEVICE_ERROR);
  EXPECT_FALSE(s.smbusPpi);
  // The scenario holds just the two variables named in the JSON; no MonotonicCounter is added to
  // them.
  ASSERT_EQ(s.variables.size(), 2u);
  const sim::VariableSpec& setup = *s.findVariable(u"Setup");
  EXPECT_EQ(setup.data.size(), 960u);
  // The fill value covers the bytes that neither gate nor set names.
  EXPECT_EQ(setup.data[0], 0x02);
  // 936 and 951 are the offsets of the first and last gate bytes. The fill is 2, so a 1 found here
  // must come from gate.
  EXPECT_EQ(setup.data[936], 1);
  EXPECT_EQ(setup.data[951], 1);
  // Key "0x10" lands at offset 16 and key "20" at offset 20, not at 0x20.
  EXPECT_EQ(setup.data[0x10], 9);
  EXPECT_EQ(setup.data[20], 0xFF);
  EXPECT_EQ(s.findVariable(u"Other")->status, EFI_NOT_READY);
  EXPECT_EQ(s.registers[0x13], 0x5A);
  // Decimal key "207" is 0xCF.
  EXPECT_EQ(s.cmos[0xCF], 1);
  ASSERT_EQ(s.smbusFaults.size(), 2u);
  EXPECT_EQ(s.smbusFaults[0].op, sim::SmbusOp::Write);
  EXPECT_EQ(s.smbusFaults[0].command, 0x11);
  EXPECT_EQ(s.smbusFaults[0].transaction, 3u);
  // A fault without junk stays empty, which is different from junk of 0. In the same way, the
  // second fault gives no op and becomes Any.
  EXPECT_EQ(s.smbusFaults[0].junk, std::nullopt);
  EXPECT_EQ(s.smbusFaults[1].op, sim::SmbusOp::Any);
  EXPECT_EQ(s.smbusFaults[1].junk, 0x0F);
  EXPECT_EQ(s.deliveries, 3u);
}

TEST(ScenarioFiles, BadScenariosAreRefusedWithTheirProblem) {
  // Each message starts with the path to the offending key, built from the names and indexes
  // around it. Several rows sit just outside a limit: 256 does not fit a byte, register 0x100
  // follows the last one, 0xff, and offset 10 is the first one outside a variable of size 10.
  const struct {
    const char* json;
    const char* message;
  } cases[] = {
      {"{", "not valid JSON"},
      {"[]", "expected an object"},
      {R"({"bootmode": 1})", "bootmode: unknown key"},
      {R"({"registers": {"0x100": 1}})", "registers.0x100: out of range"},
      {R"({"registers": {"0x10": 256}})", "registers.0x10: out of range"},
      {R"({"registers": {"0x10": -1}})", "registers.0x10: expected a number"},
      {R"({"cmos": {"0xcf": "0xzz"}})", "cmos.0xcf: not a number"},
      {R"({"variables": {"Setup": {"sise": 4}}})", "variables.Setup.sise: unknown key"},
      {R"({"variables": {"Extra": {}}})", "variables.Extra: needs a \"guid\""},
      {R"({"variables": {"Setup": {"size": 10, "set": {"10": 1}}}})", "variables.Setup.set.10: out of range"},
      {R"({"variables": {"Setup": {"gate": [1, 1]}}})", "variables.Setup.gate: expected four bytes"},
      {R"({"smbus_faults": [{"op": "read"}]})", "smbus_faults[0]: needs a \"status\""},
      {R"({"smbus_faults": [{"op": "peek", "status": "EFI_TIMEOUT"}]})", "smbus_faults[0].op: expected"},
      {R"({"smbus_faults": [{"status": "EFI_TIMEOUT", "junk": "0x100"}]})", "smbus_faults[0].junk: out of range"},
      {R"({"smbus_faults": [{"op": "write", "status": "EFI_TIMEOUT", "junk": 1}]})",
       "smbus_faults[0].junk: only a failed read leaves junk"},
      {R"({"boot_mode_status": "EFI_SUCCESS"})", "boot_mode_status: expected an error status"},
      {R"({"boot_mode_status": "EFI_NO_SUCH"})", "boot_mode_status: unknown status"},
      {R"({"variable_ppi": 1})", "variable_ppi: expected true or false"},
      {R"({"deliveries": 101})", "deliveries: out of range"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.json);
    try {
      sim::scenarioFromJson(c.json);
      // Reached only if the scenario was accepted. An exception of another type is not caught
      // below and fails the test as well.
      ADD_FAILURE() << "accepted";
    } catch (const sim::ScenarioError& e) {
      // The expected text may appear anywhere in the message, so a row can stop before details it
      // does not want to fix, as "smbus_faults[0].op: expected" does.
      EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
    }
  }
}

TEST(ScenarioFiles, MissingFileNamesThePath) {
  try {
    sim::loadScenarioFile("/nonexistent/board.json");
    ADD_FAILURE() << "accepted";
  } catch (const sim::ScenarioError& e) {
    EXPECT_EQ(std::string(e.what()), "/nonexistent/board.json: cannot open the file: No such file or directory");
  }
}

}  // namespace
}  // namespace velkor::test
