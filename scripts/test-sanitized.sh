#!/usr/bin/env bash
# Builds the host programs and the tests with AddressSanitizer and
# UndefinedBehaviorSanitizer in a second build tree (build-asan/, or the
# directory given) and runs every test there. Any report stops the program
# that made it and fails its test. The fuzzers are left out, being
# sanitized builds already, and so is valgrind, which cannot run sanitized
# programs, and so are the benchmarks that no test runs. The tree is built
# with -O1 and line tables (-g1), as the sanitizers advise: half the
# compile time of -O2 -g, with file and line still in every report. The
# tests' own code is compiled without optimization, as in the normal tree
# (cmake/VelkorTest.cmake); the exploration keeps its own -O2.
set -euo pipefail
cd "$(dirname "$0")/.."
build="${1:-build-asan}"

sanitizers="-fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer"
scripts/build.sh -B "$build" -DCMAKE_C_FLAGS="$sanitizers" -DCMAKE_CXX_FLAGS="$sanitizers" \
  -DCMAKE_EXE_LINKER_FLAGS="$sanitizers" -DCMAKE_SHARED_LINKER_FLAGS="$sanitizers" \
  -DCMAKE_C_FLAGS_RELWITHDEBINFO="-O1 -g1 -DNDEBUG" -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O1 -g1 -DNDEBUG" \
  -DVELKOR_FUZZERS=OFF -DVELKOR_BENCHMARKS=OFF

# A report exits with 99, which no tool uses (kSanitizerExitCode of
# tests/support/ProgramRun.h), so that a test can tell it from a refusal.
export ASAN_OPTIONS="detect_leaks=1:detect_stack_use_after_return=1:check_initialization_order=1:strict_string_checks=1:exitcode=99"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1:exitcode=99"
ctest --test-dir "$build" --output-on-failure --parallel "$(nproc)"
