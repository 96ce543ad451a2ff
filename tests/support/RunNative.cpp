// The policy suite's runs, with the module compiled for the host.
#include "tests/support/RunUnderTest.h"

namespace velkor::test {

sim::RunResult run(const sim::Scenario& scenario) { return sim::runNative(scenario); }

}  // namespace velkor::test
