# The sources of the board model, relative to sim/, in folders by job:
# model/ the board around the board core (board/Sources.cmake), its trace
# and what it records; native/ the native front-end and its runs, both of
# which the fuzzers build too; scenario/ the scenario files and report/ the
# reports on top, which only the host programs need.
set(VELKOR_BOARD_SOURCES
  model/ActiveBoard.cpp
  model/Board.cpp
  model/BoardCore.cpp
  model/BoardEventTrace.cpp
  model/DeliveryFacts.cpp
  model/Guid.cpp
  model/HobMemory.cpp
  model/HostDebugObserver.cpp
  model/HostPortIo.cpp
  model/PortBus.cpp
  model/Scenario.cpp
  model/SmbusOperationName.cpp
  model/Status.cpp
  model/TraceFold.cpp
  model/TraceRender.cpp
  native/NativeFrontEnd.cpp
  native/NativeRunner.cpp
  native/Run.cpp
)
set(VELKOR_BOARD_REPORT_SOURCES
  model/BootModeName.cpp
  report/HobJson.cpp
  report/JsonReport.cpp
  report/JsonValues.cpp
  report/Report.cpp
  report/RunExplanation.cpp
  report/TraceJson.cpp
  scenario/NearestName.cpp
  scenario/ScenarioJson.cpp
)
