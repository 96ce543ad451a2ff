// Comparing two runs field by field, so that a failure names what differs,
// and the scenarios to compare them on.
#include "tests/support/SameRun.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "module/VelkorPei.h"
#include "sim/report/RunExplanation.h"
#include "tests/support/RunQueries.h"

namespace velkor::test {

namespace {

// Compares two runs and supplies scenarios that leave a board in different states. expectSameRun
// uses non-fatal checks, so one failure shows every field that differs. Deliveries are compared as
// text made here, one line each with path, reason and result, so a mismatch prints readably.
std::vector<std::string> deliveriesText(const sim::RunResult& result) {
  std::vector<std::string> out;
  for (const sim::DeliveryExplanation& d : sim::explainDeliveries(result.deliveries)) {
    out.push_back(std::string(sim::pathName(d.path)) + ", " + std::string(sim::reasonKey(d.why)) + ": " + d.reason +
                  " -> " + std::to_string(d.result));
  }
  return out;
}

}  // namespace

void expectSameRun(const sim::RunResult& got, const sim::RunResult& fresh) {
  // Compared inside EXPECT_TRUE so that a failure prints both traces in rendered form.
  EXPECT_TRUE(got.trace == fresh.trace) << "trace:\n" << traceText(got) << "fresh:\n" << traceText(fresh);
  EXPECT_EQ(got.hobDump, fresh.hobDump);
  EXPECT_EQ(got.velkorHobs, fresh.velkorHobs);
  EXPECT_EQ(got.cmosBefore, fresh.cmosBefore);
  EXPECT_EQ(got.cmosAfter, fresh.cmosAfter);
  EXPECT_EQ(got.registersBefore, fresh.registersBefore);
  EXPECT_EQ(got.registersAfter, fresh.registersAfter);
  EXPECT_EQ(got.entryStatus, fresh.entryStatus);
  EXPECT_EQ(got.notifyStatuses, fresh.notifyStatuses);
  EXPECT_EQ(got.messages, fresh.messages);
  EXPECT_EQ(got.violations, fresh.violations);
  EXPECT_EQ(deliveriesText(got), deliveriesText(fresh));
}

std::vector<NamedScenario> boardMarkingScenarios() {
  std::vector<NamedScenario> out;
  out.push_back({"level recorded", sim::defaultScenario()});
  sim::Scenario defaults = sim::defaultScenario();
  defaults.bootMode = 0x20;
  // The exclusive or gives each of the 256 bytes its own value, 0x5A at index 0 and 0x00 at index
  // 0x5A, so a byte left over from another run stands out.
  for (unsigned i = 0; i < 256; ++i) defaults.cmos[i] = static_cast<uint8_t>(i ^ 0x5A);
  out.push_back({"defaults path on patterned CMOS", defaults});
  sim::Scenario faults = sim::defaultScenario();
  // The first fault fails reads of register 0x10 and leaves 0x0F as junk; the second fails the
  // transaction numbered 1, counted from 0, whatever its kind or register.
  faults.smbusFaults = {{sim::SmbusOp::Read, 0x10, std::nullopt, EFI_DEVICE_ERROR, 0x0F},
                        {sim::SmbusOp::Any, std::nullopt, 1, EFI_TIMEOUT}};
  out.push_back({"failing SMBus reads", faults});
  sim::Scenario three = sim::defaultScenario();
  three.deliveries = 3;
  three.registers[0x11] = 0xFF;
  out.push_back({"three deliveries", three});
  sim::Scenario noSmbus = sim::defaultScenario();
  noSmbus.smbusPpi = false;
  // Three things are taken away at once, so this run covers the paths where the board gives the
  // module little to work with.
  noSmbus.createHobStatus = EFI_OUT_OF_RESOURCES;
  noSmbus.withoutVariable(mMonotonicCounterName);
  out.push_back({"no SMBus PPI, CreateHob failing, no counter", noSmbus});
  sim::Scenario noNotify = sim::defaultScenario();
  noNotify.notifyPpiStatus = EFI_OUT_OF_RESOURCES;
  out.push_back({"NotifyPpi failing", noNotify});
  return out;
}

}  // namespace velkor::test
