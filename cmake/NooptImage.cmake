# The image for debugging: the same module sources built by firmware/ with
# VELKOR_NOOPT, without optimisation, so that gdb can show every local. It
# lands in ${CMAKE_BINARY_DIR}/image/noopt beside the shipped image and
# never replaces it; it has no size budget and no packages, only
# VelkorPei.efi, its link map and its own VelkorPei.debug, found through
# VELKOR_NOOPT_IMAGE_EFI, VELKOR_NOOPT_IMAGE_MAP and VELKOR_NOOPT_IMAGE_DEBUG
# once velkor_noopt_image is built.
set(VELKOR_NOOPT_IMAGE_DIR ${VELKOR_IMAGE_DIR}/noopt CACHE INTERNAL "Where the image for debugging lands")
set(VELKOR_NOOPT_IMAGE_EFI ${VELKOR_NOOPT_IMAGE_DIR}/VelkorPei.efi CACHE INTERNAL "The image for debugging")
set(VELKOR_NOOPT_IMAGE_MAP ${VELKOR_NOOPT_IMAGE_DIR}/VelkorPei.map CACHE INTERNAL "Its link map")
set(VELKOR_NOOPT_IMAGE_DEBUG ${VELKOR_NOOPT_IMAGE_DIR}/VelkorPei.debug CACHE INTERNAL "Its link with DWARF, for gdb")

set(velkor_noopt_dir ${CMAKE_BINARY_DIR}/firmware-noopt)
velkor_nested_build_options(velkor_nested ${velkor_noopt_dir})
ExternalProject_Add(velkor_firmware_noopt
  SOURCE_DIR ${PROJECT_SOURCE_DIR}/firmware
  BINARY_DIR ${velkor_noopt_dir}
  CMAKE_ARGS -DCMAKE_TOOLCHAIN_FILE=${PROJECT_SOURCE_DIR}/cmake/i686-pe-clang.cmake
             -DVELKOR_PACK=$<TARGET_FILE:velkor-pack> -DVELKOR_NOOPT=ON
  BUILD_ALWAYS TRUE
  INSTALL_COMMAND ""
  BUILD_BYPRODUCTS ${velkor_noopt_dir}/VelkorPei.efi ${velkor_noopt_dir}/VelkorPei.map
                   ${velkor_noopt_dir}/VelkorPei.debug
  ${velkor_nested}
)
add_dependencies(velkor_firmware_noopt velkor-pack)

# Named and copied as the shipped image is (see FirmwareImage.cmake).
add_custom_command(OUTPUT ${VELKOR_NOOPT_IMAGE_EFI} ${VELKOR_NOOPT_IMAGE_MAP} ${VELKOR_NOOPT_IMAGE_DEBUG}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${VELKOR_NOOPT_IMAGE_DIR}
  COMMAND $<TARGET_FILE:velkor-pack> codeview ${velkor_noopt_dir}/VelkorPei.efi --pdb-name VelkorPei.pdb
          -o ${VELKOR_NOOPT_IMAGE_EFI}
  COMMAND ${CMAKE_COMMAND} -E copy ${velkor_noopt_dir}/VelkorPei.map ${velkor_noopt_dir}/VelkorPei.debug
          ${VELKOR_NOOPT_IMAGE_DIR}
  DEPENDS velkor-pack ${velkor_noopt_dir}/VelkorPei.efi ${velkor_noopt_dir}/VelkorPei.map
          ${velkor_noopt_dir}/VelkorPei.debug
  COMMENT "Naming the image for debugging and copying it, its map and its debug copy to image/noopt/")
add_custom_target(velkor_noopt_image ALL
  DEPENDS ${VELKOR_NOOPT_IMAGE_EFI} ${VELKOR_NOOPT_IMAGE_MAP} ${VELKOR_NOOPT_IMAGE_DEBUG})
add_dependencies(velkor_noopt_image velkor_firmware_noopt)

# The image built for debugging as an FFS file of the module, beside its
# symbols, for velkor-sim --firmware --ffs: its locals in the real core.
set(VELKOR_NOOPT_FFS ${VELKOR_NOOPT_IMAGE_DIR}/VelkorPei.ffs)
add_custom_command(OUTPUT ${VELKOR_NOOPT_FFS}
  COMMAND $<TARGET_FILE:velkor-pack> ffs ${velkor_ffs_options} --image ${VELKOR_NOOPT_IMAGE_EFI} -o ${VELKOR_NOOPT_FFS}
  DEPENDS velkor-pack velkor_noopt_image ${VELKOR_NOOPT_IMAGE_EFI} ${velkor_depex}
  COMMENT "Packaging the image built for debugging as VelkorPei.ffs (PE32)")
add_custom_target(velkor_noopt_ffs ALL DEPENDS ${VELKOR_NOOPT_FFS})
