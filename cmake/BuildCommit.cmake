# Writes OUTPUT, a header defining VELKOR_BUILD_COMMIT as the commit the
# tree at SOURCE is at ("-dirty" when it holds changes, "unknown" outside
# git), and leaves it untouched when that has not changed, so that nothing
# is rebuilt for it.
execute_process(
  COMMAND git -C ${SOURCE} describe --always --dirty --abbrev=12 --exclude=*
  OUTPUT_VARIABLE commit
  OUTPUT_STRIP_TRAILING_WHITESPACE
  ERROR_QUIET
  RESULT_VARIABLE failed)
if(failed OR commit STREQUAL "")
  set(commit unknown)
endif()
set(text "// Made by cmake/BuildCommit.cmake.\n#define VELKOR_BUILD_COMMIT \"${commit}\"\n")
set(old "")
if(EXISTS ${OUTPUT})
  file(READ ${OUTPUT} old)
endif()
if(NOT old STREQUAL text)
  file(WRITE ${OUTPUT} "${text}")
endif()
