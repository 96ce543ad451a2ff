# The board core's sources, relative to the project root: the rules that the
# host model and the companion board PEIM both wrap, freestanding like the
# module and built with its flags.
set(VELKOR_BOARD_CORE_SOURCES
  board/BoardBytes.cpp
  board/BoardSmbus.cpp
  board/BoardText.cpp
  board/BoardUnused.cpp
  board/BoardVariables.cpp
)
