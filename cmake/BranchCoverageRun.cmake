# The coverage report over the branch hits in HITS_DIR: with SUITES, runs
# those emulated suites first, each recording into a cleared HITS_DIR;
# without, reads what the suites' tests left there. Checks (--check) when
# CHECK is set. A suite that fails stops the run with its output. With
# HTML, also writes the lcov tracefile (over the line table LINES) and its
# genhtml page into HTML; with SOURCES as well, fails unless the page shows
# every module/*.cpp of that source tree.
# cmake [-DSUITES=<programs, comma-separated>] -DHITS_DIR=<dir> -DREPORT=<velkor-coverage> -DIMAGE=<efi>
#       -DHOMES=<file> [-DCHECK=ON] [-DHTML=<dir> -DLINES=<file> -DGENHTML=<genhtml> [-DSOURCES=<dir>]]
#       -P BranchCoverageRun.cmake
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
set(lcov)
if(HTML)
  file(REMOVE_RECURSE ${HTML})
  file(MAKE_DIRECTORY ${HTML})
  set(lcov --lines ${LINES} --lcov ${HTML}/velkor.info)
endif()
# The report reads the folder itself: a list here would split a file name
# holding a semicolon. What it refuses is on its standard error, and is
# said as it is; an exit without a word is branches that missed a way.
execute_process(COMMAND ${REPORT} --image ${IMAGE} --homes ${HOMES} "--hits-dir=${HITS_DIR}" ${check} ${lcov}
                ERROR_VARIABLE refused RESULT_VARIABLE failed)
if(refused)
  message(FATAL_ERROR "the coverage report refused its inputs: ${refused}")
endif()
if(failed)
  message(FATAL_ERROR "branches of module code did not go both ways (listed above)")
endif()
if(HTML)
  execute_process(COMMAND ${GENHTML} --quiet --branch-coverage --output-directory ${HTML} ${HTML}/velkor.info
                  OUTPUT_VARIABLE output ERROR_VARIABLE output RESULT_VARIABLE failed)
  if(failed)
    message(FATAL_ERROR "genhtml could not make the page:\n${output}")
  endif()
  message(STATUS "coverage page: ${HTML}/index.html")
endif()
if(SOURCES)
  file(GLOB module_sources RELATIVE ${SOURCES}/module ${SOURCES}/module/*.cpp)
  file(READ ${HTML}/index.html top)
  if(NOT top MATCHES "module/index.html")
    message(FATAL_ERROR "${HTML}/index.html does not link the module sources")
  endif()
  file(READ ${HTML}/module/index.html page)
  foreach(source ${module_sources})
    if(NOT page MATCHES "${source}")
      message(FATAL_ERROR "${HTML}/module/index.html does not show ${source}")
    endif()
  endforeach()
endif()
