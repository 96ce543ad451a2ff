// Runs a scenario: installs the board's PPIs, calls the entry point, then
// installs the trigger PPI once per delivery, and gathers the outcome.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "sim/model/Board.h"

namespace velkor::sim {

// A change a debugger made to the run, after so many instructions of it:
// a register or guest memory written, a CMOS byte or a controller register
// set, or the next SMBus transaction made to fail.
enum class DebuggerChange { Register, Memory, Cmos, ControllerRegister, SmbusFault };

struct DebuggerWrite {
  uint64_t instruction;
  std::optional<std::string> reg;  // a register's name
  uint32_t address = 0;            // of memory; the index of a CMOS byte or controller register
  std::vector<uint8_t> bytes;      // memory: the bytes; a register: its value, little-endian; a byte set: it
  DebuggerChange change = reg ? DebuggerChange::Register : DebuggerChange::Memory;
  EFI_STATUS status = EFI_SUCCESS;  // of an SMBus fault
};

struct RunResult {
  EFI_STATUS entryStatus = EFI_SUCCESS;
  std::vector<EFI_STATUS> notifyStatuses;  // one per delivered notification
  std::vector<DeliveryFacts> deliveries;   // what the board saw of each, in the same order
  Trace trace;
  std::vector<std::string> messages;  // the module's debug text, in order
  std::vector<std::string> violations;
  std::array<uint8_t, 256> cmosBefore{}, cmosAfter{};
  std::array<uint8_t, 256> registersBefore{}, registersAfter{};
  std::vector<std::vector<uint8_t>> velkorHobs;  // the bytes of each VelkorHob
  std::vector<HobRecord> hobList;
  std::vector<std::string> hobDump;
  std::vector<DebuggerWrite> debuggerWrites;  // empty for a run nobody changed
};

// Runs the board's scenario through `frontEnd`, which is attached to `board`.
RunResult runScenario(Board& board, FrontEnd& frontEnd);

// The same with the module compiled for the host.
RunResult runNative(const Scenario& scenario);

}  // namespace velkor::sim
