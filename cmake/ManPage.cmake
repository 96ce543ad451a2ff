# Writes a program's man page from its own --help: help2man, with the help of
# each subcommand added as a section of its own, compressed as Debian keeps
# man pages (gzip -n, so that the same help gives the same bytes).
#   cmake -DPROGRAM=<path> -DNAME=<one line> -DVERSION=<version> -DHELP2MAN=<path>
#         [-DSUBCOMMANDS=<a,b,...>] -DOUT=<dir/name.1.gz> -P ManPage.cmake
string(REGEX REPLACE "\\.gz$" "" page ${OUT})
set(include ${page}.include)
set(include_option)
if(SUBCOMMANDS)
  set(include_option --include=${include})
  file(WRITE ${include} "")
  get_filename_component(program_name ${PROGRAM} NAME)
  string(REPLACE "," ";" subcommands "${SUBCOMMANDS}")
  file(APPEND ${include} "[SUBCOMMANDS IN DETAIL]\n")
  foreach(subcommand ${subcommands})
    execute_process(COMMAND ${PROGRAM} ${subcommand} --help OUTPUT_VARIABLE help RESULT_VARIABLE failed)
    if(failed)
      message(FATAL_ERROR "${program_name} ${subcommand} --help failed")
    endif()
    # The program's path as the help names it becomes its name, and text is
    # kept from being read as roff requests.
    string(REPLACE "${PROGRAM}" "${program_name}" help "${help}")
    string(REPLACE "\\" "\\e" help "${help}")
    string(REGEX REPLACE "(^|\n)([.'])" "\\1\\\\&\\2" help "${help}")
    file(APPEND ${include} ".SS \"${program_name} ${subcommand}\"\n.nf\n${help}.fi\n")
  endforeach()
endif()
execute_process(
  COMMAND ${HELP2MAN} --no-info --no-discard-stderr --version-string=${VERSION} --name=${NAME}
          ${include_option} --output=${page} ${PROGRAM}
  RESULT_VARIABLE failed)
if(failed)
  message(FATAL_ERROR "help2man failed on ${PROGRAM}")
endif()
execute_process(COMMAND gzip -9nf ${page} RESULT_VARIABLE failed)
if(failed)
  message(FATAL_ERROR "gzip failed on ${page}")
endif()
file(REMOVE ${include})
