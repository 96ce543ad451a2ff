// Encoding scenarios for the board PEIM.
#include "realcore/ScenarioEncoding.h"

#include <cstring>

#include "board-peim/ScenarioWire.h"
#include "realcore/FirmwareError.h"
#include "sim/Status.h"

namespace velkor::realcore {

namespace {

void append32(std::vector<std::uint8_t>& out, std::uint32_t value) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

void appendGuid(std::vector<std::uint8_t>& out, const EFI_GUID& guid) {
  std::uint8_t bytes[sizeof(EFI_GUID)];
  std::memcpy(bytes, &guid, sizeof bytes);
  out.insert(out.end(), bytes, bytes + sizeof bytes);
}

std::uint32_t faultOperation(sim::SmbusOp op) {
  switch (op) {
    case sim::SmbusOp::Read:
      return VELKOR_WIRE_FAULT_OP_READ;
    case sim::SmbusOp::Write:
      return VELKOR_WIRE_FAULT_OP_WRITE;
    case sim::SmbusOp::Any:
      break;
  }
  return VELKOR_WIRE_FAULT_OP_ANY;
}

}  // namespace

std::vector<std::uint8_t> encodeScenario(const sim::Scenario& s) {
  if (EFI_ERROR(s.bootModeStatus)) {
    throw FirmwareError("a real PEI core's GetBootMode cannot be made to fail (" + sim::statusText(s.bootModeStatus) +
                        ")");
  }
  if (EFI_ERROR(s.createHobStatus)) {
    throw FirmwareError("a real PEI core's CreateHob cannot be made to fail (" + sim::statusText(s.createHobStatus) +
                        ")");
  }
  if (s.createHobNull) throw FirmwareError("a real PEI core's CreateHob cannot be made to hand back no HOB");
  if (s.variables.size() > VELKOR_WIRE_MAX_VARIABLES || s.smbusFaults.size() > VELKOR_WIRE_MAX_FAULTS) {
    throw FirmwareError("the board PEIM holds at most " + std::to_string(VELKOR_WIRE_MAX_VARIABLES) +
                        " variables and " + std::to_string(VELKOR_WIRE_MAX_FAULTS) + " SMBus faults");
  }

  std::vector<std::uint8_t> out;
  append32(out, VELKOR_WIRE_MAGIC);
  append32(out, VELKOR_WIRE_VERSION);
  append32(out, s.bootMode);
  append32(out, (s.variablePpi ? VELKOR_WIRE_HAS_VARIABLE_PPI : 0u) | (s.smbusPpi ? VELKOR_WIRE_HAS_SMBUS_PPI : 0u));
  append32(out, s.deliveries);
  append32(out, static_cast<std::uint32_t>(s.variables.size()));
  append32(out, static_cast<std::uint32_t>(s.smbusFaults.size()));
  out.insert(out.end(), s.registers.begin(), s.registers.end());

  for (const sim::VariableSpec& v : s.variables) {
    if (v.name.size() > VELKOR_WIRE_MAX_NAME_LENGTH) {
      throw FirmwareError("variable names are at most " + std::to_string(VELKOR_WIRE_MAX_NAME_LENGTH) +
                          " characters for the board PEIM");
    }
    append32(out, v.status ? VELKOR_WIRE_VARIABLE_FAILS : 0u);
    append32(out, v.status.value_or(EFI_SUCCESS));
    append32(out, static_cast<std::uint32_t>(v.name.size()));
    append32(out, static_cast<std::uint32_t>(v.data.size()));
    appendGuid(out, v.guid);
    for (char16_t c : v.name) {
      out.push_back(static_cast<std::uint8_t>(c));
      out.push_back(static_cast<std::uint8_t>(c >> 8));
    }
    out.insert(out.end(), v.data.begin(), v.data.end());
  }
  for (const sim::SmbusFault& f : s.smbusFaults) {
    append32(out, faultOperation(f.op));
    append32(out, (f.command ? VELKOR_WIRE_FAULT_HAS_COMMAND : 0u) |
                      (f.transaction ? VELKOR_WIRE_FAULT_HAS_TRANSACTION : 0u) |
                      (f.junk ? VELKOR_WIRE_FAULT_HAS_JUNK : 0u));
    append32(out, f.command.value_or(0));
    append32(out, f.transaction.value_or(0));
    append32(out, f.status);
    append32(out, f.junk.value_or(0));
  }
  if (out.size() > VELKOR_WIRE_MAX_SIZE) {
    throw FirmwareError("the scenario takes " + std::to_string(out.size()) + " bytes; the board PEIM holds " +
                        std::to_string(VELKOR_WIRE_MAX_SIZE));
  }
  return out;
}

}  // namespace velkor::realcore
