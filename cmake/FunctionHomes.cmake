# Writes the source file of each function of the firmware image, one
# "source symbol" line each, from the firmware build's objects (LLVM
# bitcode, which llvm-nm reads): the branch coverage report's way of telling
# module code from the debug engine while the link map names no sources.
# cmake -DNM=llvm-nm-14 -DOBJECTS=<dir of the objects> -DROOT=<source root> -DOUT=<file> -P FunctionHomes.cmake
file(GLOB_RECURSE objects ${OBJECTS}/*.obj)
if(NOT objects)
  message(FATAL_ERROR "no objects of the firmware image in ${OBJECTS}")
endif()
string(REGEX REPLACE "^/" "" root_in_tree "${ROOT}")
set(text "")
foreach(object ${objects})
  file(RELATIVE_PATH source ${OBJECTS}/${root_in_tree} ${object})
  string(REGEX REPLACE "\\.obj$" "" source "${source}")
  execute_process(COMMAND ${NM} --defined-only ${object} OUTPUT_VARIABLE symbols RESULT_VARIABLE failed)
  if(failed)
    message(FATAL_ERROR "${NM} cannot read ${object}")
  endif()
  string(REPLACE "\n" ";" symbols "${symbols}")
  foreach(line ${symbols})
    if(line MATCHES "^[-0-9a-fA-F]+ [Tt] (.+)$")
      string(APPEND text "${source} ${CMAKE_MATCH_1}\n")
    endif()
  endforeach()
endforeach()
file(WRITE ${OUT}.part "${text}")
file(RENAME ${OUT}.part ${OUT})
