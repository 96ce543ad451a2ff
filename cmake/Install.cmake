# What `cmake --install` puts where, and the Debian package made of it
# (`cpack -G DEB` in the build tree):
#   bin/                          velkor-sim, velkor-pack, velkor-fv
#   share/velkor/image/           the firmware image in all its forms, its INF and FDF rules
#   share/velkor/image/noopt/     the image for debugging
#   share/velkor/board/           the companion board PEIM that --firmware puts beside the module
#   share/velkor/scenarios/       the example scenarios
#   share/velkor/schema/          the JSON Schemas of the reports
#   share/man/man1/               a man page per program, from its --help
#   share/bash-completion/completions/
# velkor-sim finds the trial's files from its own location
# (tools/velkor-sim/TrialFiles.h), so the prefix can be anywhere.
include(GNUInstallDirs)
set(velkor_share ${CMAKE_INSTALL_DATADIR}/velkor)

install(TARGETS velkor-sim velkor-pack velkor-fv RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
set(velkor_image_files)
foreach(file VelkorPei.efi VelkorPei.map VelkorPei.debug VelkorPei.te VelkorPei.depex VelkorPei.ffs VelkorPeiTe.ffs
             VelkorPei.fv VelkorPeiTe.fv VelkorPei.inf VelkorPeiRule.fdf.inc VelkorPeiTeRule.fdf.inc)
  list(APPEND velkor_image_files ${VELKOR_IMAGE_DIR}/${file})
endforeach()
install(FILES ${velkor_image_files} DESTINATION ${velkor_share}/image)
install(FILES ${VELKOR_NOOPT_IMAGE_EFI} ${VELKOR_NOOPT_IMAGE_MAP} ${VELKOR_NOOPT_IMAGE_DEBUG}
        DESTINATION ${velkor_share}/image/noopt)
install(FILES ${VELKOR_BOARD_FFS} DESTINATION ${velkor_share}/board)
install(DIRECTORY ${PROJECT_SOURCE_DIR}/scenarios/ DESTINATION ${velkor_share}/scenarios FILES_MATCHING PATTERN "*.json")
install(DIRECTORY ${PROJECT_SOURCE_DIR}/schema/ DESTINATION ${velkor_share}/schema FILES_MATCHING PATTERN "*.json")
install(FILES ${PROJECT_SOURCE_DIR}/README.md DESTINATION ${CMAKE_INSTALL_DOCDIR})

# The man pages, made from each program's --help by help2man.
find_program(VELKOR_HELP2MAN help2man REQUIRED)
set(velkor_man_dir ${CMAKE_BINARY_DIR}/man)
set(velkor_man_pages)
foreach(entry
    "velkor-sim|run the Velkor PEIM against a modelled board, its image in an emulator or a real PEI core|compare"
    "velkor-pack|make the Velkor PEIM's TE image, FFS files, volumes and INF from its PE32 image|te,codeview,debug-base,depex,ffs,fv,inf"
    "velkor-fv|list a flash image's volumes and put PEIM files into its PEI volume|info,insert,replace,remove")
  string(REPLACE "|" ";" fields "${entry}")
  list(GET fields 0 program)
  list(GET fields 1 name)
  list(GET fields 2 subcommands)
  set(page ${velkor_man_dir}/${program}.1.gz)
  add_custom_command(OUTPUT ${page}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${velkor_man_dir}
    COMMAND ${CMAKE_COMMAND} -DPROGRAM=$<TARGET_FILE:${program}> "-DNAME=${name}" -DVERSION=${PROJECT_VERSION}
            -DHELP2MAN=${VELKOR_HELP2MAN} "-DSUBCOMMANDS=${subcommands}" -DOUT=${page}
            -P ${PROJECT_SOURCE_DIR}/cmake/ManPage.cmake
    DEPENDS ${program} ${PROJECT_SOURCE_DIR}/cmake/ManPage.cmake
    COMMENT "Writing the man page of ${program}"
    VERBATIM)
  list(APPEND velkor_man_pages ${page})
endforeach()
add_custom_target(velkor_man_pages ALL DEPENDS ${velkor_man_pages})
install(FILES ${velkor_man_pages} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

foreach(program velkor-sim velkor-pack velkor-fv)
  install(FILES ${PROJECT_SOURCE_DIR}/packaging/velkor.bash-completion
          DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions RENAME ${program})
endforeach()

# The Debian package: the libraries it links found by dpkg-shlibdeps, QEMU
# and the IA32 OVMF recommended (velkor-sim --firmware boots in them; the
# rest works without), gdb suggested for --gdb.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME velkor)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Velkor PEIM: its firmware image, velkor-sim, velkor-pack and velkor-fv")
string(CONCAT CPACK_PACKAGE_DESCRIPTION
    "The PEI module that decides which Velkor tuning level is in force, as a PE32 and TE image with its FFS files, "
    "INF and FDF rules, and the host tools that run it against a modelled board, in an emulator or in a real PEI "
    "core under QEMU, package it and put it into flash images.")
set(CPACK_PACKAGE_CONTACT "Velkor PEIM maintainers <velkor@localhost>")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION devel)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "qemu-system-x86, ovmf-ia32")
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "gdb")
include(CPack)
