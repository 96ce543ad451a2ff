/** Reading the scenario handed over through fw_cfg into the board core's
    state. Every
    record is copied out of the bytes actually read, after a check that it
    lies inside them, so a short or malformed file is reported rather than
    read past. */
#include "board-peim/Board.h"
#include "board-peim/Events.h"
#include "board/BoardBytes.h"

/** Copies the Size bytes at Offset into Record.
    @retval FALSE  They do not lie inside the scenario. */
static BOOLEAN Take(CONST BOARD *Board, UINT32 Offset, VOID *Record, UINT32 Size) {
  // Offset is tested first so that the subtraction cannot wrap, and Offset + Size is never formed
  // because it could. With 300 bytes read, 24 bytes at 290 are refused, since only 10 remain.
  if (Offset > Board->ScenarioSize || Size > Board->ScenarioSize - Offset) {
    return FALSE;
  }
  CopyBytes(Record, Board->Scenario + Offset, Size);
  return TRUE;
}

// The same test as in Take, for bytes that are used in place and not copied out.
static BOOLEAN Holds(CONST BOARD *Board, UINT32 Offset, UINT32 Size) {
  return Offset <= Board->ScenarioSize && Size <= Board->ScenarioSize - Offset;
}

static BOOLEAN LoadVariable(BOARD *Board, UINT32 *Offset, VELKOR_BOARD_VARIABLE *Variable) {
  VELKOR_WIRE_VARIABLE Record;
  if (!Take(Board, *Offset, &Record, sizeof Record)) {
    return FALSE;
  }
  Variable->Fails = (Record.Flags & VELKOR_WIRE_VARIABLE_FAILS) != 0;
  Variable->Status = Record.Status;
  Variable->NameLength = Record.NameLength;
  Variable->DataSize = Record.DataSize;
  CopyBytes(&Variable->Guid, &Record.Guid, sizeof Variable->Guid);
  if (Variable->NameLength > VELKOR_WIRE_MAX_NAME_LENGTH || Variable->DataSize > VELKOR_WIRE_MAX_SIZE) {
    return FALSE;
  }
  UINT32 NameAt = *Offset + (UINT32)sizeof Record;
  UINT32 DataAt = NameAt + 2u * Variable->NameLength;
  if (!Holds(Board, NameAt, 2u * Variable->NameLength) || !Holds(Board, DataAt, Variable->DataSize)) {
    return FALSE;
  }
  Variable->Name = Board->Scenario + NameAt;
  Variable->Data = Board->Scenario + DataAt;
  *Offset = DataAt + Variable->DataSize;
  return TRUE;
}

static BOOLEAN LoadFault(BOARD *Board, UINT32 *Offset, VELKOR_BOARD_FAULT *Fault) {
  VELKOR_WIRE_FAULT Record;
  if (!Take(Board, *Offset, &Record, sizeof Record)) {
    return FALSE;
  }
  Fault->Operation = Record.Operation;
  Fault->HasCommand = (Record.Flags & VELKOR_WIRE_FAULT_HAS_COMMAND) != 0;
  Fault->Command = Record.Command;
  Fault->HasTransaction = (Record.Flags & VELKOR_WIRE_FAULT_HAS_TRANSACTION) != 0;
  Fault->Transaction = Record.Transaction;
  Fault->Status = Record.Status;
  Fault->HasJunk = (Record.Flags & VELKOR_WIRE_FAULT_HAS_JUNK) != 0;
  Fault->Junk = (UINT8)Record.Junk;
  *Offset += (UINT32)sizeof Record;
  return Fault->Operation <= VELKOR_BOARD_FAULT_WRITE && Record.Junk <= 0xFFu;
}

BOOLEAN LoadScenario(BOARD *Board) {
  VELKOR_WIRE_HEADER Header;
  if (!Take(Board, 0, &Header, sizeof Header) || Header.Magic != VELKOR_WIRE_MAGIC ||
      Header.Version != VELKOR_WIRE_VERSION) {
    EventError("the scenario is not in the form this board reads (%d bytes)", Board->ScenarioSize);
    return FALSE;
  }
  VELKOR_BOARD_STATE *State = &Board->State;
  State->BootMode = Header.BootMode;
  State->HasVariablePpi = (Header.Flags & VELKOR_WIRE_HAS_VARIABLE_PPI) != 0;
  State->HasSmbusPpi = (Header.Flags & VELKOR_WIRE_HAS_SMBUS_PPI) != 0;
  State->Deliveries = Header.Deliveries;
  State->Variables = Board->Variables;
  State->VariableCount = Header.VariableCount;
  State->Faults = Board->Faults;
  State->FaultCount = Header.FaultCount;
  State->Transactions = 0;
  if (State->VariableCount > VELKOR_WIRE_MAX_VARIABLES || State->FaultCount > VELKOR_WIRE_MAX_FAULTS) {
    EventError("the scenario has %d variables and %d SMBus faults, more than this board holds", State->VariableCount,
               State->FaultCount);
    return FALSE;
  }
  CopyBytes(State->Registers, Header.Registers, sizeof State->Registers);
  UINT32 Offset = sizeof Header;
  for (UINT32 i = 0; i < State->VariableCount; ++i) {
    if (!LoadVariable(Board, &Offset, &Board->Variables[i])) {
      EventError("variable record %d of the scenario is malformed", i);
      return FALSE;
    }
  }
  for (UINT32 i = 0; i < State->FaultCount; ++i) {
    if (!LoadFault(Board, &Offset, &Board->Faults[i])) {
      EventError("SMBus fault record %d of the scenario is malformed", i);
      return FALSE;
    }
  }
  if (Offset != Board->ScenarioSize) {
    EventError("%d stray bytes after the scenario's records", Board->ScenarioSize - Offset);
    return FALSE;
  }
  return TRUE;
}
