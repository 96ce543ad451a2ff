# The coverage report over the branch hits in HITS_DIR: with SUITES, runs
# those emulated suites first, each recording into a cleared HITS_DIR;
# without, reads what the suites' tests left there. Checks (--check) when
# CHECK is set. A suite that fails stops the run with its output.
# cmake [-DSUITES=<programs, comma-separated>] -DHITS_DIR=<dir> -DREPORT=<velkor-coverage> -DIMAGE=<efi>
#       -DHOMES=<file> [-DCHECK=ON] -P BranchCoverageRun.cmake
if(SUITES)
  file(REMOVE_RECURSE ${HITS_DIR})
  string(REPLACE "," ";" suites "${SUITES}")
  foreach(suite ${suites})
    get_filename_component(name ${suite} NAME)
    execute_process(COMMAND ${suite} --branch-hits=${HITS_DIR}
                    OUTPUT_VARIABLE output ERROR_VARIABLE output RESULT_VARIABLE failed)
    if(failed)
      message(FATAL_ERROR "${name} failed while recording branches:\n${output}")
    endif()
  endforeach()
endif()
file(GLOB hits ${HITS_DIR}/*.hits)
if(NOT hits)
  message(FATAL_ERROR "no branch hits in ${HITS_DIR}: the emulated suites did not run")
endif()
set(check)
if(CHECK)
  set(check --check)
endif()
execute_process(COMMAND ${REPORT} --image ${IMAGE} --homes ${HOMES} --hits ${hits} ${check} RESULT_VARIABLE failed)
if(failed)
  message(FATAL_ERROR "branches of module code did not go both ways (listed above)")
endif()
