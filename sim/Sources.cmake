# The sources of the board model, relative to sim/: the board around the
# board core (board/Sources.cmake) and its runs,
# which the fuzzers build too, and the reports and scenario files on top,
# which only the host programs need.
set(VELKOR_BOARD_SOURCES
  ActiveBoard.cpp
  Board.cpp
  BoardCore.cpp
  BoardEventTrace.cpp
  DeliveryFacts.cpp
  Guid.cpp
  HobMemory.cpp
  HostDebugObserver.cpp
  HostPortIo.cpp
  NativeFrontEnd.cpp
  NativeRunner.cpp
  PortBus.cpp
  Run.cpp
  Scenario.cpp
  SmbusOperationName.cpp
  Status.cpp
  TraceFold.cpp
  TraceRender.cpp
)
set(VELKOR_BOARD_REPORT_SOURCES
  BootModeName.cpp
  NearestName.cpp
  HobJson.cpp
  JsonReport.cpp
  JsonValues.cpp
  Report.cpp
  RunExplanation.cpp
  ScenarioJson.cpp
  TraceJson.cpp
)
