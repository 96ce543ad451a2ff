// What the run report tells a person and a program.
#include <gtest/gtest.h>

#include "sim/Report.h"
#include "sim/Run.h"

namespace velkor::test {
namespace {

bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

TEST(Report, TextNamesThePathTheStateChangesAndTheTrace) {
  sim::Scenario s = sim::defaultScenario();
  s.bootMode = 0x20;
  const std::string text = sim::textReport(s, sim::runNative(s));
  EXPECT_TRUE(contains(text, "Delivery 1: defaults path, boot mode 0x20: recovery boot; result EFI_SUCCESS"));
  EXPECT_TRUE(contains(text, "byte 40 (level) 0x7f"));
  EXPECT_TRUE(contains(text, "CMOS 0xee: 0x00 -> 0x90"));
  EXPECT_TRUE(contains(text, "register 0x13: 0x10 -> 0x00"));
  EXPECT_TRUE(contains(text, "  cmos  write 0xee <- 0x90 (+60 delay writes)\n"));
  EXPECT_TRUE(contains(text, "HOB[1]: Type = 0x0004 (GUID Extension), Length = 0x0048, Name = VelkorHobGuid"));
  EXPECT_TRUE(contains(text, "  [KelOcDebug] VelkorPeiEntryPoint[End]\n"));
  EXPECT_FALSE(contains(text, "VIOLATIONS"));
}

TEST(Report, TextExplainsAnEarlyEnd) {
  sim::Scenario s = sim::defaultScenario();
  s.smbusPpi = false;
  const std::string text = sim::textReport(s, sim::runNative(s));
  EXPECT_TRUE(contains(text, "Delivery 1: ended early, EFI_PEI_SMBUS2_PPI_GUID was not found (EFI_NOT_FOUND); "
                             "result EFI_NOT_FOUND"));
}

TEST(Report, JsonCarriesTheSameFacts) {
  const sim::Scenario s = sim::defaultScenario();
  const nlohmann::json report = sim::jsonReport(s, sim::runNative(s));
  EXPECT_EQ(report["entry_status"], "EFI_SUCCESS");
  ASSERT_EQ(report["deliveries"].size(), 1u);
  EXPECT_EQ(report["deliveries"][0]["path"], "normal");
  EXPECT_EQ(report["deliveries"][0]["result"], "EFI_SUCCESS");
  EXPECT_EQ(report["state"]["cmos_0xcf"]["after"], "0xf7");
  EXPECT_EQ(report["state"]["register_0x11"]["before"], "0x00");
  ASSERT_EQ(report["velkor_hobs"].size(), 1u);
  EXPECT_EQ(report["velkor_hobs"][0].get<std::string>().substr(0, 23), "04 00 48 00 00 00 00 00");
  EXPECT_EQ(report["messages"].back(), "[KelOcDebug] VelkorPeiInit - End, VELKOR_CMOS = 0xf7\n");
  EXPECT_TRUE(report["violations"].empty());
}

}  // namespace
}  // namespace velkor::test
