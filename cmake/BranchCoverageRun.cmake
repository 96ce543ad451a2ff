# Runs the emulated suites with branch recording on, each writing its hits
# to HITS_DIR, then the coverage report over all of them (with --check when
# CHECK is set). A suite that fails stops the run with its output.
# cmake -DSUITES=<programs, comma-separated> -DHITS_DIR=<dir> -DREPORT=<velkor-coverage> -DIMAGE=<efi> -DHOMES=<file> [-DCHECK=ON] -P BranchCoverageRun.cmake
file(REMOVE_RECURSE ${HITS_DIR})
file(MAKE_DIRECTORY ${HITS_DIR})
string(REPLACE "," ";" suites "${SUITES}")
set(hits)
foreach(suite ${suites})
  get_filename_component(name ${suite} NAME)
  set(out ${HITS_DIR}/${name}.hits)
  execute_process(COMMAND ${CMAKE_COMMAND} -E env VELKOR_COVERAGE_OUT=${out} ${suite}
                  OUTPUT_VARIABLE output ERROR_VARIABLE output RESULT_VARIABLE failed)
  if(failed)
    message(FATAL_ERROR "${name} failed while recording branches:\n${output}")
  endif()
  list(APPEND hits ${out})
endforeach()
set(check)
if(CHECK)
  set(check --check)
endif()
execute_process(COMMAND ${REPORT} --image ${IMAGE} --homes ${HOMES} --hits ${hits} ${check} RESULT_VARIABLE failed)
if(failed)
  message(FATAL_ERROR "branches of module code did not go both ways (listed above)")
endif()
