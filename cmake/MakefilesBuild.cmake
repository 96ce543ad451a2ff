# A test of the tree under CMake's default generator, Unix Makefiles, at a
# -j above the CPUs: configured afresh in a scratch folder, it builds the
# firmware image and the coverage tables, whose custom commands write into
# folders that no other step makes first. The rest of the tree is left out:
# these steps are the ones Ninja alone used to make work (it makes every
# output's folder), and they cost about 13 s on 2 cores.
#   cmake -DSOURCE=<tree> -DSCRATCH=<folder> -P MakefilesBuild.cmake
file(REMOVE_RECURSE ${SCRATCH})
execute_process(COMMAND ${CMAKE_COMMAND} -S ${SOURCE} -B ${SCRATCH} -G "Unix Makefiles" -DVELKOR_FUZZERS=OFF
                OUTPUT_VARIABLE log ERROR_VARIABLE log RESULT_VARIABLE failed)
if(NOT failed)
  execute_process(COMMAND ${CMAKE_COMMAND} --build ${SCRATCH} -j 8
                          --target velkor_image velkor_function_homes velkor_line_table
                  OUTPUT_VARIABLE log ERROR_VARIABLE log RESULT_VARIABLE failed)
endif()
if(failed)
  string(LENGTH "${log}" length)
  math(EXPR from "${length} - 3000")
  if(from LESS 0)
    set(from 0)
  endif()
  string(SUBSTRING "${log}" ${from} -1 tail)
  message(FATAL_ERROR "the Makefiles build failed:\n${tail}")
endif()
file(REMOVE_RECURSE ${SCRATCH})
