// The exploration's runs on the module compiled for the host.
#include "tests/explore/ExplorationRun.h"

namespace velkor::test {

ExplorationRun exploreRun(const sim::Scenario& scenario) { return {sim::runNative(scenario), std::nullopt}; }

}  // namespace velkor::test
