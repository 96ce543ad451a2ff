// Scenario builders.
#include "sim/model/Scenario.h"

#include <algorithm>

#include "module/VelkorGuids.h"

namespace velkor::sim {

// Edits a scenario's variables through calls that return the scenario, so they can be chained, and
// builds the default scenario from them. Variables are matched by name alone: adding one replaces
// any of the same name, even under another GUID. The old entry is removed before the new name is
// moved into the list.
Scenario& Scenario::withVariable(std::u16string variableName, const EFI_GUID& guid, std::vector<uint8_t> data) {
  withoutVariable(variableName);
  variables.push_back({std::move(variableName), guid, std::move(data), std::nullopt});
  return *this;
}

Scenario& Scenario::withoutVariable(const std::u16string& variableName) {
  std::erase_if(variables, [&](const VariableSpec& v) { return v.name == variableName; });
  return *this;
}

VariableSpec* Scenario::findVariable(const std::u16string& variableName) {
  auto it = std::find_if(variables.begin(), variables.end(),
                         [&](const VariableSpec& v) { return v.name == variableName; });
  // The pointer leads into the vector, so adding or removing variables can invalidate it.
  return it == variables.end() ? nullptr : &*it;
}

std::vector<uint8_t> setupData(std::array<uint8_t, SETUP_GATE_BYTES> gate, size_t size) {
  std::vector<uint8_t> data(size, 0);
  for (size_t i = 0; i < gate.size(); ++i) {
    // Gate bytes that lie beyond size are left out, so a Setup too short to hold them can be
    // built.
    if (SetupGate[i] < size) data[SetupGate[i]] = gate[i];
  }
  return data;
}

Scenario defaultScenario() {
  Scenario s;
  s.name = "default";
  s.description = "Normal boot, gate open, registers 0x10/0x00 give the valid level 0xf7";
  s.withVariable(mMonotonicCounterName, CounterVariableGuid, {0x2A, 0x00, 0x00, 0x00});
  s.withVariable(mSetupName, SetupVariableGuid, setupData({1, 1, 1, 1}));
  s.registers[0x10] = 0x0F;
  s.registers[0x00] = 0x07;
  s.registers[0x11] = 0x00;
  s.registers[0x13] = 0x10;
  return s;
}

}  // namespace velkor::sim
