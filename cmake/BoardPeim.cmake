# The companion board PEIM VelkorBoard.efi, cross-built from board-peim/
# like the module, and its FFS file and depex made with velkor-pack: what
# the real-core boots and the EDK2 platform put beside the module.
include(ExternalProject)

set(VELKOR_BOARD_GUID 39a7984d-ce52-471a-9602-56aedf8f32fc)
set(VELKOR_BOARD_DIR ${CMAKE_BINARY_DIR}/board-peim)
set(VELKOR_BOARD_EFI ${VELKOR_BOARD_DIR}/VelkorBoard.efi)
set(VELKOR_BOARD_DEPEX ${VELKOR_BOARD_DIR}/VelkorBoard.depex)
set(VELKOR_BOARD_FFS ${VELKOR_BOARD_DIR}/VelkorBoard.ffs)

velkor_nested_build_options(velkor_nested ${VELKOR_BOARD_DIR})
ExternalProject_Add(velkor_board_firmware
  SOURCE_DIR ${PROJECT_SOURCE_DIR}/board-peim
  BINARY_DIR ${VELKOR_BOARD_DIR}
  CMAKE_ARGS -DCMAKE_TOOLCHAIN_FILE=${PROJECT_SOURCE_DIR}/cmake/i686-pe-clang.cmake
             -DVELKOR_FILE_GUID=${VELKOR_FILE_GUID}
  BUILD_ALWAYS TRUE
  INSTALL_COMMAND ""
  BUILD_BYPRODUCTS ${VELKOR_BOARD_EFI}
  ${velkor_nested}
)

add_custom_command(OUTPUT ${VELKOR_BOARD_DEPEX}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${VELKOR_BOARD_DIR}
  COMMAND $<TARGET_FILE:velkor-pack> depex -o ${VELKOR_BOARD_DEPEX}
  DEPENDS velkor-pack
  COMMENT "Writing VelkorBoard.depex")

add_custom_command(OUTPUT ${VELKOR_BOARD_FFS}
  COMMAND $<TARGET_FILE:velkor-pack> ffs --guid ${VELKOR_BOARD_GUID} --image ${VELKOR_BOARD_EFI} --depex ${VELKOR_BOARD_DEPEX}
          --ui VelkorBoard --module-version ${PROJECT_VERSION} --checksum -o ${VELKOR_BOARD_FFS}
  DEPENDS velkor-pack velkor_board_firmware ${VELKOR_BOARD_EFI} ${VELKOR_BOARD_DEPEX}
  COMMENT "Packaging VelkorBoard.ffs")
add_custom_target(velkor_board_ffs DEPENDS ${VELKOR_BOARD_FFS})
