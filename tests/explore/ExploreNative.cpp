// The exploration's runs on the module compiled for the host, one board
// per thread.
#include "sim/native/NativeRunner.h"
#include "tests/explore/ExplorationRun.h"

namespace velkor::test {

ExplorationRun exploreRun(const sim::Scenario& scenario) {
  thread_local sim::NativeRunner runner;
  return {runner.run(scenario), std::nullopt};
}

}  // namespace velkor::test
