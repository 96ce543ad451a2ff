// Encoding scenarios for the board PEIM.
#include "realcore/ScenarioEncoding.h"

#include "board-peim/BoardWire.h"
#include "realcore/FirmwareError.h"
#include "realcore/WireField.h"
#include "sim/model/BoardCore.h"
#include "sim/model/Status.h"

namespace velkor::realcore {

namespace {

using formats::ByteWriter;

// A view of the GUID's own memory, so the GUID must outlive it, and its first three fields go out
// in the host's byte order.
formats::ByteView guidBytes(const EFI_GUID& guid) {
  return {reinterpret_cast<const std::uint8_t*>(&guid), sizeof guid};
}

}  // namespace

std::vector<std::uint8_t> encodeScenario(const sim::Scenario& s) {
  // These refusals come first because no field written below can carry them: such a scenario would
  // otherwise be encoded as though the calls succeeded.
  if (EFI_ERROR(s.bootModeStatus)) {
    throw FirmwareError("a real PEI core's GetBootMode cannot be made to fail (" + sim::statusText(s.bootModeStatus) +
                        ")");
  }
  if (EFI_ERROR(s.createHobStatus)) {
    throw FirmwareError("a real PEI core's CreateHob cannot be made to fail (" + sim::statusText(s.createHobStatus) +
                        ")");
  }
  if (s.createHobNull) throw FirmwareError("a real PEI core's CreateHob cannot be made to hand back no HOB");
  // Both counts may equal their limits; one past either is refused, and one message names both
  // limits.
  if (s.variables.size() > VELKOR_WIRE_MAX_VARIABLES || s.smbusFaults.size() > VELKOR_WIRE_MAX_FAULTS) {
    throw FirmwareError("the board PEIM holds at most " + std::to_string(VELKOR_WIRE_MAX_VARIABLES) +
                        " variables and " + std::to_string(VELKOR_WIRE_MAX_FAULTS) + " SMBus faults");
  }

  // Bounds each name before the core is loaded. The length of a variable's data has no check of
  // its own and is caught only by the total at the end.
  for (const sim::VariableSpec& v : s.variables) {
    if (v.name.size() > VELKOR_WIRE_MAX_NAME_LENGTH) {
      throw FirmwareError("variable names are at most " + std::to_string(VELKOR_WIRE_MAX_NAME_LENGTH) +
                          " characters for the board PEIM");
    }
  }

  // The board core's state, as the companion's loader will make it again.
  sim::BoardCore core;
  core.load(s);
  // A reference into core, not a copy. From here on the values come from the loaded core rather
  // than from the scenario.
  const VELKOR_BOARD_STATE& state = core.state;
  ByteWriter out;
  // The second argument is the offset where the record starts: 0 for the header, which opens the
  // buffer, and the buffer's size at that moment for each record after it.
  appendField(out, 0, VELKOR_WIRE_FIELD(VELKOR_WIRE_HEADER, Magic), VELKOR_WIRE_MAGIC);
  appendField(out, 0, VELKOR_WIRE_FIELD(VELKOR_WIRE_HEADER, Version), VELKOR_WIRE_VERSION);
  appendField(out, 0, VELKOR_WIRE_FIELD(VELKOR_WIRE_HEADER, BootMode), state.BootMode);
  appendField(out, 0, VELKOR_WIRE_FIELD(VELKOR_WIRE_HEADER, Flags),
              (state.HasVariablePpi ? VELKOR_WIRE_HAS_VARIABLE_PPI : 0u) |
                  (state.HasSmbusPpi ? VELKOR_WIRE_HAS_SMBUS_PPI : 0u));
  appendField(out, 0, VELKOR_WIRE_FIELD(VELKOR_WIRE_HEADER, Deliveries), state.Deliveries);
  // The loops below walk core.variables and core.faults, so the two counts must agree with those
  // for the header to describe what follows it.
  appendField(out, 0, VELKOR_WIRE_FIELD(VELKOR_WIRE_HEADER, VariableCount), state.VariableCount);
  appendField(out, 0, VELKOR_WIRE_FIELD(VELKOR_WIRE_HEADER, FaultCount), state.FaultCount);
  appendFieldBytes(out, 0, VELKOR_WIRE_FIELD(VELKOR_WIRE_HEADER, Registers),
                   formats::ByteView(state.Registers, sizeof state.Registers));
  endRecord(out, 0, sizeof(VELKOR_WIRE_HEADER), "VELKOR_WIRE_HEADER");

  // Each variable is a fixed record, then its name at two bytes a character, then its data, with
  // no padding between. A NameLength of 5 and a DataSize of 4 put 10 + 4 = 14 bytes after the
  // record, so the next start has to be taken from out.size().
  for (const VELKOR_BOARD_VARIABLE& v : core.variables) {
    const std::size_t at = out.size();
    appendField(out, at, VELKOR_WIRE_FIELD(VELKOR_WIRE_VARIABLE, Flags), v.Fails ? VELKOR_WIRE_VARIABLE_FAILS : 0u);
    appendField(out, at, VELKOR_WIRE_FIELD(VELKOR_WIRE_VARIABLE, Status), v.Status);
    appendField(out, at, VELKOR_WIRE_FIELD(VELKOR_WIRE_VARIABLE, NameLength), v.NameLength);
    appendField(out, at, VELKOR_WIRE_FIELD(VELKOR_WIRE_VARIABLE, DataSize), v.DataSize);
    appendFieldBytes(out, at, VELKOR_WIRE_FIELD(VELKOR_WIRE_VARIABLE, Guid), guidBytes(v.Guid));
    endRecord(out, at, sizeof(VELKOR_WIRE_VARIABLE), "VELKOR_WIRE_VARIABLE");
    out.append(formats::ByteView(v.Name, 2u * v.NameLength));
    out.append(formats::ByteView(v.Data, v.DataSize));
  }
  // Faults follow the last variable and are all of one size: Command, Transaction and Junk are
  // written even when their flag is clear, and the flags tell which of them count.
  for (const VELKOR_BOARD_FAULT& f : core.faults) {
    const std::size_t at = out.size();
    appendField(out, at, VELKOR_WIRE_FIELD(VELKOR_WIRE_FAULT, Operation), f.Operation);
    appendField(out, at, VELKOR_WIRE_FIELD(VELKOR_WIRE_FAULT, Flags),
                (f.HasCommand ? VELKOR_WIRE_FAULT_HAS_COMMAND : 0u) |
                    (f.HasTransaction ? VELKOR_WIRE_FAULT_HAS_TRANSACTION : 0u) |
                    (f.HasJunk ? VELKOR_WIRE_FAULT_HAS_JUNK : 0u));
    appendField(out, at, VELKOR_WIRE_FIELD(VELKOR_WIRE_FAULT, Command), f.Command);
    appendField(out, at, VELKOR_WIRE_FIELD(VELKOR_WIRE_FAULT, Transaction), f.Transaction);
    appendField(out, at, VELKOR_WIRE_FIELD(VELKOR_WIRE_FAULT, Status), f.Status);
    appendField(out, at, VELKOR_WIRE_FIELD(VELKOR_WIRE_FAULT, Junk), f.Junk);
    endRecord(out, at, sizeof(VELKOR_WIRE_FAULT), "VELKOR_WIRE_FAULT");
  }
  // Checked on the finished buffer, since names and data vary in length and the count limits alone
  // don't bound the sum. Exactly VELKOR_WIRE_MAX_SIZE bytes still pass.
  if (out.size() > VELKOR_WIRE_MAX_SIZE) {
    throw FirmwareError("the scenario takes " + std::to_string(out.size()) + " bytes; the board PEIM holds " +
                        std::to_string(VELKOR_WIRE_MAX_SIZE));
  }
  return out.take();
}

}  // namespace velkor::realcore
