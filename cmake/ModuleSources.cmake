# The freestanding module sources, shared by the host build and the
# firmware image. Paths are relative to the project root.
set(VELKOR_MODULE_SOURCES
  module/VelkorEntry.cpp
  module/VelkorPolicy.cpp
  platform/ControllerAccess.cpp
  platform/CmosAccess.cpp
  debug/DebugMessage.cpp
  debug/FormatString.cpp
  debug/FormatNested.cpp
  debug/DivideU64ByU32.cpp
  debug/NumberToText.cpp
  debug/ParseDecimal.cpp
  debug/UpperCaseInPlace.cpp
  debug/StatusName.cpp
)

# What the module may rely on: no exceptions, no RTTI, no guard variables,
# no library calls the compiler would invent.
set(VELKOR_MODULE_FLAGS
  -ffreestanding -fno-builtin -fno-exceptions -fno-rtti -fno-threadsafe-statics
  -fno-asynchronous-unwind-tables -Wall -Wextra -Werror
)
