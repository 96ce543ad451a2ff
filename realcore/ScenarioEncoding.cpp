// Encoding scenarios for the board PEIM.
#include "realcore/ScenarioEncoding.h"

#include "board-peim/BoardWire.h"
#include "realcore/FirmwareError.h"
#include "realcore/WireField.h"
#include "sim/Status.h"

namespace velkor::realcore {

namespace {

using formats::ByteWriter;

// Flattens a scenario into one byte sequence: a header with the counts, then the variables, then
// the SMBus faults. encodeScenario first refuses what the other side cannot reproduce or hold,
// then appends each record's fields in layout order, with endRecord confirming its length. A
// variable's name and data follow its fixed part directly, so a reader has to use the sizes in
// that part to find the next record. Optional values are sent as a flag bit plus a value, with 0
// or EFI_SUCCESS filling the place of an absent one.
formats::ByteView guidBytes(const EFI_GUID& guid) {
  return {reinterpret_cast<const std::uint8_t*>(&guid), sizeof guid};
}

// The switch has no default, so a compiler that warns about unhandled enumerators can point here
// when SmbusOp grows. Any, and a value outside the enumeration, come out as the any-operation
// code.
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
  // Checked before anything is written, since both counts go into the header ahead of the records
  // they describe.
  if (s.variables.size() > VELKOR_WIRE_MAX_VARIABLES || s.smbusFaults.size() > VELKOR_WIRE_MAX_FAULTS) {
    throw FirmwareError("the board PEIM holds at most " + std::to_string(VELKOR_WIRE_MAX_VARIABLES) +
                        " variables and " + std::to_string(VELKOR_WIRE_MAX_FAULTS) + " SMBus faults");
  }

  ByteWriter out;
  appendField(out, 0, VELKOR_WIRE_FIELD(VELKOR_WIRE_HEADER, Magic), VELKOR_WIRE_MAGIC);
  appendField(out, 0, VELKOR_WIRE_FIELD(VELKOR_WIRE_HEADER, Version), VELKOR_WIRE_VERSION);
  appendField(out, 0, VELKOR_WIRE_FIELD(VELKOR_WIRE_HEADER, BootMode), s.bootMode);
  appendField(out, 0, VELKOR_WIRE_FIELD(VELKOR_WIRE_HEADER, Flags),
              (s.variablePpi ? VELKOR_WIRE_HAS_VARIABLE_PPI : 0u) | (s.smbusPpi ? VELKOR_WIRE_HAS_SMBUS_PPI : 0u));
  appendField(out, 0, VELKOR_WIRE_FIELD(VELKOR_WIRE_HEADER, Deliveries), s.deliveries);
  appendField(out, 0, VELKOR_WIRE_FIELD(VELKOR_WIRE_HEADER, VariableCount), s.variables.size());
  appendField(out, 0, VELKOR_WIRE_FIELD(VELKOR_WIRE_HEADER, FaultCount), s.smbusFaults.size());
  appendFieldBytes(out, 0, VELKOR_WIRE_FIELD(VELKOR_WIRE_HEADER, Registers), s.registers);
  endRecord(out, 0, sizeof(VELKOR_WIRE_HEADER), "VELKOR_WIRE_HEADER");

  for (const sim::VariableSpec& v : s.variables) {
    if (v.name.size() > VELKOR_WIRE_MAX_NAME_LENGTH) {
      throw FirmwareError("variable names are at most " + std::to_string(VELKOR_WIRE_MAX_NAME_LENGTH) +
                          " characters for the board PEIM");
    }
    const std::size_t at = out.size();
    // The flag, not the status value, tells whether a status was given: a variable with an
    // explicit EFI_SUCCESS still gets the flag, one without a status does not.
    appendField(out, at, VELKOR_WIRE_FIELD(VELKOR_WIRE_VARIABLE, Flags), v.status ? VELKOR_WIRE_VARIABLE_FAILS : 0u);
    appendField(out, at, VELKOR_WIRE_FIELD(VELKOR_WIRE_VARIABLE, Status), v.status.value_or(EFI_SUCCESS));
    // Counts UTF-16 units, not bytes: a name of 5 units is stored as 5 here and takes 10 bytes
    // after the record. No terminator is written.
    appendField(out, at, VELKOR_WIRE_FIELD(VELKOR_WIRE_VARIABLE, NameLength), v.name.size());
    appendField(out, at, VELKOR_WIRE_FIELD(VELKOR_WIRE_VARIABLE, DataSize), v.data.size());
    appendFieldBytes(out, at, VELKOR_WIRE_FIELD(VELKOR_WIRE_VARIABLE, Guid), guidBytes(v.guid));
    endRecord(out, at, sizeof(VELKOR_WIRE_VARIABLE), "VELKOR_WIRE_VARIABLE");
    for (char16_t c : v.name) out.u16(c);
    out.append(v.data);
  }
  for (const sim::SmbusFault& f : s.smbusFaults) {
    const std::size_t at = out.size();
    appendField(out, at, VELKOR_WIRE_FIELD(VELKOR_WIRE_FAULT, Operation), faultOperation(f.op));
    // The bits keep a condition on command 0 or transaction 0 apart from no condition at all, as
    // both store 0 in the value field.
    appendField(out, at, VELKOR_WIRE_FIELD(VELKOR_WIRE_FAULT, Flags),
                (f.command ? VELKOR_WIRE_FAULT_HAS_COMMAND : 0u) |
                    (f.transaction ? VELKOR_WIRE_FAULT_HAS_TRANSACTION : 0u) |
                    (f.junk ? VELKOR_WIRE_FAULT_HAS_JUNK : 0u));
    appendField(out, at, VELKOR_WIRE_FIELD(VELKOR_WIRE_FAULT, Command), f.command.value_or(0));
    appendField(out, at, VELKOR_WIRE_FIELD(VELKOR_WIRE_FAULT, Transaction), f.transaction.value_or(0));
    appendField(out, at, VELKOR_WIRE_FIELD(VELKOR_WIRE_FAULT, Status), f.status);
    appendField(out, at, VELKOR_WIRE_FIELD(VELKOR_WIRE_FAULT, Junk), f.junk.value_or(0));
    endRecord(out, at, sizeof(VELKOR_WIRE_FAULT), "VELKOR_WIRE_FAULT");
  }
  // The total is known only now, because names and data vary in length; scenarios within the count
  // limits can still be too large.
  if (out.size() > VELKOR_WIRE_MAX_SIZE) {
    throw FirmwareError("the scenario takes " + std::to_string(out.size()) + " bytes; the board PEIM holds " +
                        std::to_string(VELKOR_WIRE_MAX_SIZE));
  }
  return out.take();
}

}  // namespace velkor::realcore
