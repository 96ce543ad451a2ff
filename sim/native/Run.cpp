// Running a scenario and gathering what it did to the board.
#include "sim/native/Run.h"

#include <cstddef>
#include <cstring>

#include "module/VelkorGuids.h"
#include "platform/Hob.h"
#include "sim/model/Guid.h"
#include "sim/native/NativeFrontEnd.h"

namespace velkor::sim {

namespace {

// Takes one board through a scenario and gathers what happened into a RunResult. runScenario
// copies the CMOS and registers first, installs the PPIs the scenario asks for, calls the entry
// point, triggers the deliveries, and only then reads the trace, HOBs and final state back.
// velkorHobsOf picks the HOBs named VelkorHobGuid out of the gathered list, and runNative supplies
// a fresh board and a native front end.
std::vector<std::vector<uint8_t>> velkorHobsOf(const std::vector<HobRecord>& hobs) {
  std::vector<std::vector<uint8_t>> out;
  for (const HobRecord& hob : hobs) {
    if (hob.type != EFI_HOB_TYPE_GUID_EXTENSION || hob.bytes.size() < sizeof(EFI_HOB_GUID_TYPE)) continue;
    EFI_GUID name;
    // Copied out, not cast, because a byte buffer promises no alignment for an EFI_GUID; the size
    // check above keeps the copy in bounds.
    std::memcpy(&name, hob.bytes.data() + offsetof(EFI_HOB_GUID_TYPE, Name), sizeof name);
    if (sameGuid(name, VelkorHobGuid)) out.push_back(hob.bytes);
  }
  return out;
}

}  // namespace

RunResult runScenario(Board& board, FrontEnd& frontEnd) {
  RunResult result;
  // Both copies must be taken before the entry point runs, or the before and after columns of the
  // reports would show the module's own changes as the starting state.
  result.cmosBefore = board.cmos();
  result.registersBefore = board.registers();
  const Scenario& scenario = board.scenario();
  if (scenario.variablePpi) board.installPpi(gEfiPeiReadOnlyVariable2PpiGuid, frontEnd.ppiAddress(BoardPpi::Variable));
  if (scenario.smbusPpi) board.installPpi(gEfiPeiSmbus2PpiGuid, frontEnd.ppiAddress(BoardPpi::Smbus));

  board.moduleCalled("_ModuleEntryPoint");
  result.entryStatus = frontEnd.callEntryPoint();
  board.moduleReturned("_ModuleEntryPoint", result.entryStatus);
  for (unsigned i = 0; i < scenario.deliveries; ++i) {
    board.installPpi(VelkorTriggerPpiGuid, frontEnd.ppiAddress(BoardPpi::Trigger));
  }

  result.trace = board.trace();
  // The entry point's return is in the same trace but is already held in entryStatus, so it is
  // left out here.
  for (const ModuleReturned& r : eventsOf<ModuleReturned>(result.trace)) {
    if (r.function != "_ModuleEntryPoint") result.notifyStatuses.push_back(r.status);
  }
  for (const DebugText& d : eventsOf<DebugText>(result.trace)) result.messages.push_back(d.text);
  result.deliveries = board.deliveries();
  result.violations = board.violations();
  result.cmosAfter = board.cmos();
  result.registersAfter = board.registers();
  result.hobList = board.hobMemory().records();
  result.velkorHobs = velkorHobsOf(result.hobList);
  result.hobDump = board.hobMemory().dump();
  return result;
}

RunResult runNative(const Scenario& scenario) {
  // Declared before the front end that is built on it, so it is also destroyed after it.
  Board board(scenario);
  NativeFrontEnd frontEnd(board);
  return runScenario(board, frontEnd);
}

}  // namespace velkor::sim
