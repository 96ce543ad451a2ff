# The firmware image and its packages. The module is cross-built from
# firmware/ with cmake/i686-pe-clang.cmake inside this build tree, then
# velkor-pack turns VelkorPei.efi into the TE image, the PEIM FFS files,
# the firmware volumes and the binary INF, all in ${CMAKE_BINARY_DIR}/image.
# Later targets depend on velkor_image and find the image through
# VELKOR_IMAGE_EFI, its link map through VELKOR_IMAGE_MAP and its debug
# copy through VELKOR_IMAGE_DEBUG.
include(ExternalProject)

# velkor-pack (tools/velkor-pack) and velkor-size (bench/size) are the image's
# host programs.
set(VELKOR_FILE_GUID e17a1e13-1bcb-44ad-aaf4-c2fd02fe8ae6 CACHE INTERNAL "FFS file GUID of the PEIM")
set(VELKOR_IMAGE_DIR ${CMAKE_BINARY_DIR}/image CACHE INTERNAL "Where the image and its packages land")
set(VELKOR_IMAGE_EFI ${VELKOR_IMAGE_DIR}/VelkorPei.efi CACHE INTERNAL "The PE32 firmware image")
set(VELKOR_IMAGE_MAP ${VELKOR_IMAGE_DIR}/VelkorPei.map CACHE INTERNAL "The image's link map")
set(VELKOR_IMAGE_DEBUG ${VELKOR_IMAGE_DIR}/VelkorPei.debug CACHE INTERNAL "The image's link with DWARF, for gdb")

set(velkor_firmware_dir ${CMAKE_BINARY_DIR}/firmware)
# The objects of the image (the object library of firmware/CMakeLists.txt),
# from which the coverage report learns each function's source file.
set(VELKOR_IMAGE_OBJECTS ${velkor_firmware_dir}/CMakeFiles/velkor_pei_objects.dir CACHE INTERNAL
    "The firmware image's objects")

# Always handed to the firmware build's own Ninja, which knows whether any
# module source changed; its outputs keep their time stamps when not.
velkor_nested_build_options(velkor_nested ${velkor_firmware_dir})
ExternalProject_Add(velkor_firmware
  SOURCE_DIR ${PROJECT_SOURCE_DIR}/firmware
  BINARY_DIR ${velkor_firmware_dir}
  CMAKE_ARGS -DCMAKE_TOOLCHAIN_FILE=${PROJECT_SOURCE_DIR}/cmake/i686-pe-clang.cmake
             -DVELKOR_PACK=$<TARGET_FILE:velkor-pack>
  BUILD_ALWAYS TRUE
  INSTALL_COMMAND ""
  BUILD_BYPRODUCTS ${velkor_firmware_dir}/VelkorPei.efi ${velkor_firmware_dir}/VelkorPei.map
                   ${velkor_firmware_dir}/VelkorPei.debug
  ${velkor_nested}
)

# The firmware build runs velkor-pack to place its debug link.
add_dependencies(velkor_firmware velkor-pack)

set(velkor_pack $<TARGET_FILE:velkor-pack>)
set(velkor_te ${VELKOR_IMAGE_DIR}/VelkorPei.te)
set(velkor_depex ${VELKOR_IMAGE_DIR}/VelkorPei.depex)
set(velkor_ffs ${VELKOR_IMAGE_DIR}/VelkorPei.ffs)
set(velkor_te_ffs ${VELKOR_IMAGE_DIR}/VelkorPeiTe.ffs)
set(velkor_fv ${VELKOR_IMAGE_DIR}/VelkorPei.fv)
set(velkor_te_fv ${VELKOR_IMAGE_DIR}/VelkorPeiTe.fv)
set(velkor_inf ${VELKOR_IMAGE_DIR}/VelkorPei.inf)
set(velkor_ffs_options --guid ${VELKOR_FILE_GUID} --depex ${velkor_depex} --ui VelkorPei
  --module-version ${PROJECT_VERSION} --checksum)

# The CodeView entry names the PDB without a directory: PEI cores print the
# name as it stands, a build path would be noise that differs between
# machines and breaks reproducibility, and every byte counts against the
# FFS budget.
add_custom_command(OUTPUT ${VELKOR_IMAGE_EFI} ${VELKOR_IMAGE_MAP} ${VELKOR_IMAGE_DEBUG}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${VELKOR_IMAGE_DIR}
  COMMAND ${velkor_pack} codeview ${velkor_firmware_dir}/VelkorPei.efi --pdb-name VelkorPei.pdb -o ${VELKOR_IMAGE_EFI}
  COMMAND ${CMAKE_COMMAND} -E copy ${velkor_firmware_dir}/VelkorPei.map ${velkor_firmware_dir}/VelkorPei.debug
          ${VELKOR_IMAGE_DIR}
  DEPENDS velkor-pack ${velkor_firmware_dir}/VelkorPei.efi ${velkor_firmware_dir}/VelkorPei.map
          ${velkor_firmware_dir}/VelkorPei.debug
  COMMENT "Naming the firmware image and copying it, its map and its debug copy to image/")

add_custom_command(OUTPUT ${velkor_te}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${VELKOR_IMAGE_DIR}
  COMMAND ${velkor_pack} te ${VELKOR_IMAGE_EFI} -o ${velkor_te}
  DEPENDS velkor-pack ${VELKOR_IMAGE_EFI}
  COMMENT "Converting VelkorPei.efi to TE")

add_custom_command(OUTPUT ${velkor_depex}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${VELKOR_IMAGE_DIR}
  COMMAND ${velkor_pack} depex -o ${velkor_depex}
  DEPENDS velkor-pack
  COMMENT "Writing VelkorPei.depex")

add_custom_command(OUTPUT ${velkor_ffs}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${VELKOR_IMAGE_DIR}
  COMMAND ${velkor_pack} ffs ${velkor_ffs_options} --image ${VELKOR_IMAGE_EFI} -o ${velkor_ffs}
  DEPENDS velkor-pack ${VELKOR_IMAGE_EFI} ${velkor_depex}
  COMMENT "Packaging VelkorPei.ffs (PE32)")

add_custom_command(OUTPUT ${velkor_te_ffs}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${VELKOR_IMAGE_DIR}
  COMMAND ${velkor_pack} ffs ${velkor_ffs_options} --image ${velkor_te} --align-as ${VELKOR_IMAGE_EFI}
          -o ${velkor_te_ffs}
  DEPENDS velkor-pack ${velkor_te} ${VELKOR_IMAGE_EFI} ${velkor_depex}
  COMMENT "Packaging VelkorPeiTe.ffs (TE)")

add_custom_command(OUTPUT ${velkor_fv}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${VELKOR_IMAGE_DIR}
  COMMAND ${velkor_pack} fv ${velkor_ffs} -o ${velkor_fv}
  DEPENDS velkor-pack ${velkor_ffs}
  COMMENT "Building VelkorPei.fv")

add_custom_command(OUTPUT ${velkor_te_fv}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${VELKOR_IMAGE_DIR}
  COMMAND ${velkor_pack} fv ${velkor_te_ffs} -o ${velkor_te_fv}
  DEPENDS velkor-pack ${velkor_te_ffs}
  COMMENT "Building VelkorPeiTe.fv")

add_custom_command(OUTPUT ${velkor_inf}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${VELKOR_IMAGE_DIR}
  COMMAND ${velkor_pack} inf --guid ${VELKOR_FILE_GUID} --name VelkorPei --module-version ${PROJECT_VERSION}
          --pe32 VelkorPei.efi --depex VelkorPei.depex -o ${velkor_inf}
  DEPENDS velkor-pack
  COMMENT "Writing VelkorPei.inf")

# The FDF rules for the binary INF, one per form of the image.
set(velkor_rules)
foreach(rule VelkorPeiRule.fdf.inc VelkorPeiTeRule.fdf.inc)
  add_custom_command(OUTPUT ${VELKOR_IMAGE_DIR}/${rule}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${VELKOR_IMAGE_DIR}
    COMMAND ${CMAKE_COMMAND} -E copy ${PROJECT_SOURCE_DIR}/firmware/rules/${rule} ${VELKOR_IMAGE_DIR}
    DEPENDS ${PROJECT_SOURCE_DIR}/firmware/rules/${rule}
    COMMENT "Copying ${rule} to image/")
  list(APPEND velkor_rules ${VELKOR_IMAGE_DIR}/${rule})
endforeach()

add_custom_target(velkor_image ALL
  DEPENDS ${VELKOR_IMAGE_EFI} ${VELKOR_IMAGE_MAP} ${VELKOR_IMAGE_DEBUG} ${velkor_te} ${velkor_depex} ${velkor_ffs} ${velkor_te_ffs}
          ${velkor_fv} ${velkor_te_fv} ${velkor_inf} ${velkor_rules})
add_dependencies(velkor_image velkor_firmware)

add_custom_target(velkor-size-report
  COMMAND velkor-size --efi ${VELKOR_IMAGE_EFI} --te ${velkor_te} --ffs ${velkor_ffs} --te-ffs ${velkor_te_ffs}
          --budget 4480
  DEPENDS velkor_image velkor-size
  USES_TERMINAL
  COMMENT "Size of the firmware image")
