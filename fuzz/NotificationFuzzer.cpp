// The whole notification against a fuzzer-driven board: each run is judged
// against the same promises as the exhaustive exploration. A broken promise
// prints the board, the promises and the trace, then stops the fuzzer.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "fuzz/FuzzedBoard.h"
#include "sim/native/Run.h"
#include "tests/support/PolicyPromises.h"
#include "tests/support/RunQueries.h"
#include "tests/support/ScenarioSummary.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t length) {
  FuzzedDataProvider data(bytes, length);
  const velkor::sim::Scenario scenario = velkor::fuzz::fuzzedBoard(data);
  const velkor::sim::RunResult result = velkor::sim::runNative(scenario);
  const std::vector<std::string> broken = velkor::test::brokenPromises(scenario, result);
  if (broken.empty()) return 0;
  std::string report = "Broken promises:\n";
  for (const std::string& line : broken) report += "  " + line + "\n";
  report += "Scenario:\n" + velkor::test::scenarioSummary(scenario) + "Trace:\n" + velkor::test::traceText(result);
  std::fputs(report.c_str(), stderr);
  std::abort();
}
