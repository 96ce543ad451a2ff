# velkor_test(<name> SOURCES <file>... [LIBRARIES <lib>...] [DEFINITIONS <def>...]
#             [DEPENDS <target>...] [OPTIONS <flag>...] [PREFIX <prefix>] [MAIN <library>]
#             [DISCOVER <arg>...])
#
# One GoogleTest program of the suite: built from SOURCES with the tree's
# warnings and OPTIONS, linked with LIBRARIES and GoogleTest's main (or
# MAIN, a library with a main of its own), built after DEPENDS, and each of
# its tests registered with ctest under PREFIX, with DISCOVER passed on to
# gtest_discover_tests.
include(GoogleTest)

# velkor_test_code(<target>)
#
# How the suite's own code is compiled, which is most of the build: each
# program's sources are compiled together, a few to a unit (UNITY_BUILD),
# so that GoogleTest, gmock, nlohmann-json and the standard library are
# parsed and their inline code generated once per unit rather than once
# per file. A source with compile options of its own stays a unit of its
# own. In the release build with debug information the tests are compiled
# without optimization (-O0), the optimizer being the larger part of their
# compile time (the commit that made it so gives the figures): their own
# code sets up cases and compares results, and the code under test
# (libraries, tools, the module) keeps the build's optimization. Test code
# that does heavy work itself, as the exploration judging tens of
# thousands of runs, adds -O2 after this. The tests carry line tables only
# (-g1): GoogleTest names file and line from the source, the sanitizers
# and valgrind symbolize with line tables, and the code under test keeps
# its full -g for whoever debugs it; a Debug build of the tree gives the
# tests full debug information.
function(velkor_test_code target)
  set_target_properties(${target} PROPERTIES UNITY_BUILD ON)
  target_compile_options(${target} PRIVATE "$<$<CONFIG:RelWithDebInfo>:-O0;-g1>")
endfunction()

function(velkor_test name)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "PREFIX;MAIN" "SOURCES;LIBRARIES;DEFINITIONS;DEPENDS;OPTIONS;DISCOVER")
  if(arg_UNPARSED_ARGUMENTS)
    message(FATAL_ERROR "velkor_test(${name}): unknown arguments ${arg_UNPARSED_ARGUMENTS}")
  endif()
  if(NOT arg_MAIN)
    set(arg_MAIN GTest::gtest_main)
  endif()
  add_executable(${name} ${arg_SOURCES})
  velkor_test_code(${name})
  target_link_libraries(${name} PRIVATE ${arg_LIBRARIES} ${arg_MAIN})
  target_compile_options(${name} PRIVATE -Wall -Wextra ${arg_OPTIONS})
  if(arg_DEFINITIONS)
    target_compile_definitions(${name} PRIVATE ${arg_DEFINITIONS})
  endif()
  if(arg_DEPENDS)
    add_dependencies(${name} ${arg_DEPENDS})
  endif()
  set(discover ${arg_DISCOVER})
  if(arg_PREFIX)
    list(APPEND discover TEST_PREFIX ${arg_PREFIX})
  endif()
  gtest_discover_tests(${name} ${discover})
endfunction()
