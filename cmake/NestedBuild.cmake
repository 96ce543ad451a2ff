# How the nested builds (the firmware image, the image for debugging, the
# board PEIM, the fuzzers) and the EDK2 platform run inside the outer
# build: one at a time, each with the outer build's job count, their output
# in a log beside them (shown when the step fails), so that the outer
# build's progress line stays its own.
#
# Under Make a nested build is a recursive $(MAKE) and takes its jobs from
# the outer make's job server: -jN is N compilers in all. Ninja 1.11 has no
# job server, so a nested build runs in Ninja's console pool, where no other
# nested build runs beside it, with VELKOR_BUILD_JOBS jobs (scripts/build.sh
# passes the CPUs it builds with; by default the CPUs this process may use).
if(NOT DEFINED VELKOR_BUILD_JOBS)
  execute_process(COMMAND nproc OUTPUT_VARIABLE velkor_cpus OUTPUT_STRIP_TRAILING_WHITESPACE)
  set(VELKOR_BUILD_JOBS ${velkor_cpus} CACHE STRING "Jobs of each nested build under Ninja")
endif()

# The options of ExternalProject_Add for a nested build in BINARY_DIR.
function(velkor_nested_build_options out binary_dir)
  set(options LOG_BUILD TRUE LOG_OUTPUT_ON_FAILURE TRUE LOG_MERGED_STDOUTERR TRUE)
  if(CMAKE_GENERATOR MATCHES "Ninja")
    list(APPEND options USES_TERMINAL_BUILD TRUE
         BUILD_COMMAND ${CMAKE_COMMAND} --build ${binary_dir} --parallel ${VELKOR_BUILD_JOBS})
  endif()
  set(${out} ${options} PARENT_SCOPE)
endfunction()
