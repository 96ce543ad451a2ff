# The module in an EDK2 platform build: Debian's edk2 source package, its
# BaseTools and OvmfPkgIa32 DEBUG, built by scripts/edk2-platform.sh once
# for each set of its inputs into a cache that every build tree shares (the
# sanitized one too, which would otherwise build it again for nothing: the
# platform is built by its own compiler, whatever this tree's flags), and
# linked into this tree's edk2/. Defined before the tree's own targets, so
# that a first build starts it first and its serial steps (fetching,
# unpacking, the build tool's set-up) overlap the compiling.
if(DEFINED ENV{XDG_CACHE_HOME})
  set(velkor_edk2_cache_default $ENV{XDG_CACHE_HOME}/velkor/edk2)
elseif(DEFINED ENV{HOME})
  set(velkor_edk2_cache_default $ENV{HOME}/.cache/velkor/edk2)
else()
  set(velkor_edk2_cache_default ${CMAKE_BINARY_DIR}/edk2-cache)
endif()
set(VELKOR_EDK2_CACHE ${velkor_edk2_cache_default} CACHE PATH "Where the EDK2 platform builds are kept")
set(edk2_script ${PROJECT_SOURCE_DIR}/scripts/edk2-platform.sh)
set(edk2_dir ${CMAKE_BINARY_DIR}/edk2)
set(edk2_code ${edk2_dir}/OVMF_CODE.fd)
set(edk2_vars ${edk2_dir}/OVMF_VARS.fd)
add_custom_command(OUTPUT ${edk2_code} ${edk2_vars}
  COMMAND ${edk2_script} platform ${VELKOR_EDK2_CACHE} ${edk2_dir}
  DEPENDS ${edk2_script}
  COMMENT "Building the EDK2 platform (Debian's edk2, OvmfPkgIa32 DEBUG), or taking it from ${VELKOR_EDK2_CACHE}")
add_custom_target(velkor_edk2_platform ALL DEPENDS ${edk2_code} ${edk2_vars})
