// Building the core's state from a scenario.
#include "sim/model/BoardCore.h"

#include <bit>

namespace velkor::sim {

// The core reads names as UTF-16LE bytes; the scenario's are the host's.
static_assert(std::endian::native == std::endian::little, "the host's UTF-16 names are the core's bytes");

namespace {

// Turns a scenario into the flat records and raw pointers that the core's rules work on. load
// fills the vectors that own the storage and sets the state's plain values, and point then wires
// the state to that storage. Copying and failNext end with point too, because both can leave
// pointers that lead elsewhere.
UINT32 faultOperation(SmbusOp op) {
  switch (op) {
    case SmbusOp::Read: return VELKOR_BOARD_FAULT_READ;
    case SmbusOp::Write: return VELKOR_BOARD_FAULT_WRITE;
    case SmbusOp::Any: break;
  }
  return VELKOR_BOARD_FAULT_ANY;
}

}  // namespace

BoardCore& BoardCore::operator=(const BoardCore& other) {
  names = other.names;
  data = other.data;
  variables = other.variables;
  faults = other.faults;
  state = other.state;
  // The variables and state just copied still hold the other core's addresses, so this has to come
  // last.
  point();
  return *this;
}

void BoardCore::load(const Scenario& s) {
  names.clear();
  data.clear();
  variables.clear();
  for (const VariableSpec& v : s.variables) {
    names.push_back(v.name);
    data.push_back(v.data);
    // Name and Data stay null here, because names and data may still grow and move their elements.
    // The name's length counts UTF-16 units, the data's counts bytes.
    variables.push_back({nullptr, static_cast<UINT32>(v.name.size()), v.guid, v.status.has_value(),
                         v.status.value_or(EFI_SUCCESS), nullptr, static_cast<UINT32>(v.data.size())});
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
  for (std::size_t i = 0; i < s.registers.size(); ++i) state.Registers[i] = s.registers[i];
  point();
}

void BoardCore::point() {
  // Entry i of names, data and variables belongs to the same variable, so the three vectors must
  // stay in step.
  for (std::size_t i = 0; i < variables.size(); ++i) {
    variables[i].Name = reinterpret_cast<const UINT8*>(names[i].data());
    variables[i].Data = data[i].data();
  }
  state.Variables = variables.data();
  state.VariableCount = static_cast<UINT32>(variables.size());
  state.Faults = faults.data();
  state.FaultCount = static_cast<UINT32>(faults.size());
}

void BoardCore::failNext(EFI_STATUS status) {
  // The fault goes in front of the scenario's own and is tied to the current transaction count:
  // right after load it names transaction 0. The insertion may move the vector, hence the call to
  // point.
  faults.insert(faults.begin(), {VELKOR_BOARD_FAULT_ANY, FALSE, 0, TRUE, state.Transactions, status, FALSE, 0});
  point();
}

}  // namespace velkor::sim
