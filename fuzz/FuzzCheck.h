// Stopping a fuzzer on a broken promise: the message goes to stderr and the
// process aborts, which libFuzzer reports as a crash and saves the input.
#pragma once

#include <cstdio>
#include <cstdlib>

namespace velkor::fuzz {

[[noreturn]] inline void brokenPromise(const char* what) {
  std::fprintf(stderr, "broken promise: %s\n", what);
  std::abort();
}

}  // namespace velkor::fuzz

#define VELKOR_FUZZ_CHECK(condition) ((condition) ? (void)0 : ::velkor::fuzz::brokenPromise(#condition))
