# The libFuzzer harnesses of fuzz/, built with clang as a project of their
# own inside this build tree (fuzz/), and a short bounded run of each as a
# test. Each run starts from the checked-in seeds in fuzz/corpus/<name> and
# keeps what it finds in fuzz/corpus/<name> of the build tree; a crash or a
# broken promise leaves its input in fuzz/artifacts/. scripts/fuzz-long.sh
# runs them for longer. A run that takes more than 1 GiB, or an input that
# takes more than 10 seconds, counts as a finding.
option(VELKOR_FUZZERS "Build the libFuzzer harnesses with clang and run each briefly as a test" ON)
set(VELKOR_FUZZ_SECONDS 20 CACHE STRING "Seconds each fuzzer runs as a test")
if(NOT VELKOR_FUZZERS)
  return()
endif()

include(ExternalProject)
find_program(VELKOR_FUZZ_CXX clang++-14 REQUIRED)

set(velkor_fuzz_dir ${CMAKE_BINARY_DIR}/fuzz)
set(velkor_fuzzers format-string parse-decimal notification flash-image pe-image)
set(velkor_fuzz_binaries ${velkor_fuzzers})
list(TRANSFORM velkor_fuzz_binaries PREPEND ${velkor_fuzz_dir}/)
list(TRANSFORM velkor_fuzz_binaries APPEND -fuzzer)

# Optimised as a release, with line tables only: a finding's stack names
# file and line, which is all its report needs, and the harnesses compile
# a tenth faster than with full debug information.
set(velkor_fuzz_flags "-O2 -gline-tables-only -DNDEBUG")

# Always handed to the fuzz build's own Ninja, which knows what changed.
velkor_nested_build_options(velkor_nested ${velkor_fuzz_dir})
ExternalProject_Add(velkor_fuzzers
  SOURCE_DIR ${PROJECT_SOURCE_DIR}/fuzz
  BINARY_DIR ${velkor_fuzz_dir}
  CMAKE_ARGS -DCMAKE_CXX_COMPILER=${VELKOR_FUZZ_CXX} -DCMAKE_BUILD_TYPE=RelWithDebInfo
             -DCMAKE_CXX_FLAGS_RELWITHDEBINFO=${velkor_fuzz_flags}
  BUILD_ALWAYS TRUE
  INSTALL_COMMAND ""
  BUILD_BYPRODUCTS ${velkor_fuzz_binaries}
  ${velkor_nested}
)

file(MAKE_DIRECTORY ${velkor_fuzz_dir}/artifacts)
foreach(fuzzer ${velkor_fuzzers})
  file(MAKE_DIRECTORY ${velkor_fuzz_dir}/corpus/${fuzzer})
  set(dictionary)
  if(EXISTS ${PROJECT_SOURCE_DIR}/fuzz/${fuzzer}.dict)
    set(dictionary -dict=${PROJECT_SOURCE_DIR}/fuzz/${fuzzer}.dict)
  endif()
  add_test(NAME fuzz.${fuzzer}
    COMMAND ${velkor_fuzz_dir}/${fuzzer}-fuzzer -max_total_time=${VELKOR_FUZZ_SECONDS} -timeout=10
            -rss_limit_mb=1024 -print_final_stats=1 -artifact_prefix=${velkor_fuzz_dir}/artifacts/${fuzzer}- ${dictionary}
            ${velkor_fuzz_dir}/corpus/${fuzzer} ${PROJECT_SOURCE_DIR}/fuzz/corpus/${fuzzer})
  # The run is bounded by -max_total_time; the timeout only guards a hang.
  set_tests_properties(fuzz.${fuzzer} PROPERTIES LABELS fuzz TIMEOUT 300)
endforeach()
