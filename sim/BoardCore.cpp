// Building the core's state from a scenario.
#include "sim/BoardCore.h"

#include <bit>

namespace velkor::sim {

// The core reads names as UTF-16LE bytes; the scenario's are the host's.
static_assert(std::endian::native == std::endian::little, "the host's UTF-16 names are the core's bytes");

namespace {

UINT32 faultOperation(SmbusOp op) {
  switch (op) {
    case SmbusOp::Read: return VELKOR_BOARD_FAULT_READ;
    case SmbusOp::Write: return VELKOR_BOARD_FAULT_WRITE;
    case SmbusOp::Any: break;
  }
  return VELKOR_BOARD_FAULT_ANY;
}

}  // namespace

void BoardCore::load(const Scenario& s) {
  variables.clear();
  for (const VariableSpec& v : s.variables) {
    variables.push_back({reinterpret_cast<const UINT8*>(v.name.data()), static_cast<UINT32>(v.name.size()), v.guid,
                         v.status.has_value(), v.status.value_or(EFI_SUCCESS), v.data.data(),
                         static_cast<UINT32>(v.data.size())});
  }
  faults.clear();
  for (const SmbusFault& f : s.smbusFaults) {
    faults.push_back({faultOperation(f.op), f.command.has_value(), f.command.value_or(0), f.transaction.has_value(),
                      static_cast<UINT32>(f.transaction.value_or(0)), f.status, f.junk.has_value(),
                      f.junk.value_or(0)});
  }
  state = {};
  state.BootMode = s.bootMode;
  state.HasVariablePpi = s.variablePpi;
  state.HasSmbusPpi = s.smbusPpi;
  state.Deliveries = s.deliveries;
  state.Variables = variables.data();
  state.VariableCount = static_cast<UINT32>(variables.size());
  state.Faults = faults.data();
  state.FaultCount = static_cast<UINT32>(faults.size());
  for (std::size_t i = 0; i < s.registers.size(); ++i) state.Registers[i] = s.registers[i];
}

}  // namespace velkor::sim
