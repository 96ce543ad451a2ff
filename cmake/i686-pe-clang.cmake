# Cross toolchain for the firmware image: clang-14 and lld-link-14 building
# a freestanding 32-bit PE/COFF image for the PEI phase. The GNU-flavoured
# Windows triple gives PE/COFF objects with GCC-style semantics and no
# Microsoft C runtime assumptions; cdecl, its default, is the IA32 EFIAPI.
set(CMAKE_SYSTEM_NAME Generic)
set(CMAKE_SYSTEM_PROCESSOR i686)

find_program(VELKOR_CLANGXX clang++-14 REQUIRED)
find_program(VELKOR_LLD_LINK lld-link-14 REQUIRED)
find_program(VELKOR_LLVM_AR llvm-ar-14 REQUIRED)

set(CMAKE_CXX_COMPILER ${VELKOR_CLANGXX})
set(CMAKE_CXX_COMPILER_TARGET i686-unknown-windows-gnu)
set(CMAKE_LINKER ${VELKOR_LLD_LINK})
set(CMAKE_AR ${VELKOR_LLVM_AR})

# Nothing can be linked without the module's entry point, so the compiler
# checks stop at a static library.
set(CMAKE_TRY_COMPILE_TARGET_TYPE STATIC_LIBRARY)

# The flags are set outright rather than as initial cache values, so that
# an edit here reaches an existing firmware build tree and nothing cached
# can change what the image is built with.
#
# Freestanding code optimised for size first (-Oz, as PEI stacks and flash
# are small) that needs no runtime: no stack
# protector or probes, no floating point or vector registers, no unwind
# tables, one section per function and datum so the linker can drop the
# unused ones.
set(CMAKE_CXX_FLAGS
  "-ffreestanding -fno-builtin -nostdlib -nostdlibinc -fno-exceptions -fno-rtti \
-fno-stack-protector -mno-stack-arg-probe -mno-implicit-float -msoft-float -mno-sse -mno-mmx \
-fno-asynchronous-unwind-tables -fno-unwind-tables -fno-threadsafe-statics \
-ffunction-sections -fdata-sections -fno-common -fno-jump-tables -Oz")

# An EFI boot-service-driver image at base 0 with base relocations, 32-byte
# section and file alignment (so the TE form can run in place), no default
# libraries, unused sections dropped, and a link map for tools that need
# symbol addresses. lld-link warns about any alignment below a page unless
# /DRIVER is given; for this image /DRIVER changes no byte of the output.
# /Brepro makes the time stamp a hash of the content, so a rebuild of the
# same sources gives the same image and package checksums.
set(CMAKE_EXE_LINKER_FLAGS
  "/NOLOGO /MACHINE:X86 /NODEFAULTLIB /ENTRY:_ModuleEntryPoint /SUBSYSTEM:EFI_BOOT_SERVICE_DRIVER \
/BASE:0 /DYNAMICBASE /ALIGN:32 /FILEALIGN:32 /DRIVER /OPT:REF /OPT:NOICF /SAFESEH:NO /INCREMENTAL:NO \
/Brepro /MERGE:.bss=.data")

set(CMAKE_CXX_LINK_EXECUTABLE "<CMAKE_LINKER> <LINK_FLAGS> <OBJECTS> /OUT:<TARGET> <LINK_LIBRARIES>")
set(CMAKE_EXECUTABLE_SUFFIX_CXX .efi)
