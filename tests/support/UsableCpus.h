// How many CPUs this process may run on: the size of its affinity mask,
// which `taskset` and container limits narrow, unlike the machine's count.
#pragma once

namespace velkor::test {

// At least 1.
unsigned usableCpus();

}  // namespace velkor::test
