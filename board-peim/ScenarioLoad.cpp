/** Reading the scenario handed over through fw_cfg into the board. Every
    record is checked against the bytes actually read, so a short or
    malformed file is reported rather than read past. */
#include "board-peim/Board.h"
#include "board-peim/Console.h"
#include "board-peim/WireFields.h"

/** True when Size bytes from Offset lie inside the scenario. */
static BOOLEAN Holds(CONST BOARD *Board, UINT32 Offset, UINT32 Size) {
  return Offset <= Board->ScenarioSize && Size <= Board->ScenarioSize - Offset;
}

static BOOLEAN LoadVariable(BOARD *Board, UINT32 *Offset, BOARD_VARIABLE *Variable) {
  CONST UINT8 *Bytes = Board->Scenario;
  if (!Holds(Board, *Offset, VELKOR_WIRE_VARIABLE_FIXED_SIZE)) {
    return FALSE;
  }
  CONST UINT8 *Record = Bytes + *Offset;
  Variable->Fails = (WireField(Record, VELKOR_WIRE_VARIABLE_FLAGS_AT) & VELKOR_WIRE_VARIABLE_FAILS) != 0;
  Variable->Status = WireField(Record, VELKOR_WIRE_VARIABLE_STATUS_AT);
  Variable->NameLength = WireField(Record, VELKOR_WIRE_VARIABLE_NAME_LENGTH_AT);
  Variable->DataSize = WireField(Record, VELKOR_WIRE_VARIABLE_DATA_SIZE_AT);
  Variable->Guid = WireGuid(Record + VELKOR_WIRE_VARIABLE_GUID_AT);
  if (Variable->NameLength > VELKOR_WIRE_MAX_NAME_LENGTH || Variable->DataSize > VELKOR_WIRE_MAX_SIZE) {
    return FALSE;
  }
  UINT32 NameAt = *Offset + VELKOR_WIRE_VARIABLE_FIXED_SIZE;
  UINT32 DataAt = NameAt + 2u * Variable->NameLength;
  if (!Holds(Board, NameAt, 2u * Variable->NameLength) || !Holds(Board, DataAt, Variable->DataSize)) {
    return FALSE;
  }
  Variable->Name = (CONST CHAR16 *)(Bytes + NameAt);
  Variable->Data = Bytes + DataAt;
  *Offset = DataAt + Variable->DataSize;
  return TRUE;
}

static BOOLEAN LoadFault(BOARD *Board, UINT32 *Offset, BOARD_SMBUS_FAULT *Fault) {
  if (!Holds(Board, *Offset, VELKOR_WIRE_FAULT_SIZE)) {
    return FALSE;
  }
  CONST UINT8 *Record = Board->Scenario + *Offset;
  UINT32 Flags = WireField(Record, VELKOR_WIRE_FAULT_FLAGS_AT);
  Fault->Operation = WireField(Record, VELKOR_WIRE_FAULT_OP_AT);
  Fault->HasCommand = (Flags & VELKOR_WIRE_FAULT_HAS_COMMAND) != 0;
  Fault->Command = WireField(Record, VELKOR_WIRE_FAULT_COMMAND_AT);
  Fault->HasTransaction = (Flags & VELKOR_WIRE_FAULT_HAS_TRANSACTION) != 0;
  Fault->Transaction = WireField(Record, VELKOR_WIRE_FAULT_TRANSACTION_AT);
  Fault->Status = WireField(Record, VELKOR_WIRE_FAULT_STATUS_AT);
  Fault->HasJunk = (Flags & VELKOR_WIRE_FAULT_HAS_JUNK) != 0;
  UINT32 Junk = WireField(Record, VELKOR_WIRE_FAULT_JUNK_AT);
  Fault->Junk = (UINT8)Junk;
  *Offset += VELKOR_WIRE_FAULT_SIZE;
  return Fault->Operation <= VELKOR_WIRE_FAULT_OP_WRITE && Junk <= 0xFFu;
}

BOOLEAN LoadScenario(BOARD *Board) {
  CONST UINT8 *Bytes = Board->Scenario;
  if (!Holds(Board, 0, VELKOR_WIRE_HEADER_SIZE) || WireField(Bytes, VELKOR_WIRE_MAGIC_AT) != VELKOR_WIRE_MAGIC ||
      WireField(Bytes, VELKOR_WIRE_VERSION_AT) != VELKOR_WIRE_VERSION) {
    ConsoleLine("error: the scenario is not in the form this board reads (%d bytes)", Board->ScenarioSize);
    return FALSE;
  }
  UINT32 Flags = WireField(Bytes, VELKOR_WIRE_FLAGS_AT);
  Board->BootMode = WireField(Bytes, VELKOR_WIRE_BOOT_MODE_AT);
  Board->HasVariablePpi = (Flags & VELKOR_WIRE_HAS_VARIABLE_PPI) != 0;
  Board->HasSmbusPpi = (Flags & VELKOR_WIRE_HAS_SMBUS_PPI) != 0;
  Board->Deliveries = WireField(Bytes, VELKOR_WIRE_DELIVERIES_AT);
  Board->VariableCount = WireField(Bytes, VELKOR_WIRE_VARIABLE_COUNT_AT);
  Board->FaultCount = WireField(Bytes, VELKOR_WIRE_FAULT_COUNT_AT);
  if (Board->VariableCount > VELKOR_WIRE_MAX_VARIABLES || Board->FaultCount > VELKOR_WIRE_MAX_FAULTS) {
    ConsoleLine("error: the scenario has %d variables and %d SMBus faults, more than this board holds",
                Board->VariableCount, Board->FaultCount);
    return FALSE;
  }
  for (UINT32 i = 0; i < 256u; ++i) {
    Board->Registers[i] = Bytes[VELKOR_WIRE_REGISTERS_AT + i];
  }
  UINT32 Offset = VELKOR_WIRE_HEADER_SIZE;
  for (UINT32 i = 0; i < Board->VariableCount; ++i) {
    if (!LoadVariable(Board, &Offset, &Board->Variables[i])) {
      ConsoleLine("error: variable record %d of the scenario is malformed", i);
      return FALSE;
    }
  }
  for (UINT32 i = 0; i < Board->FaultCount; ++i) {
    if (!LoadFault(Board, &Offset, &Board->Faults[i])) {
      ConsoleLine("error: SMBus fault record %d of the scenario is malformed", i);
      return FALSE;
    }
  }
  if (Offset != Board->ScenarioSize) {
    ConsoleLine("error: %d stray bytes after the scenario's records", Board->ScenarioSize - Offset);
    return FALSE;
  }
  return TRUE;
}
