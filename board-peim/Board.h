/** The board that the companion PEIM plays inside a real PEI core: the
    scenario it was handed, the variable store and the controller at 0x1F
    behind the two PPIs it installs, and the descriptors it installs them
    with. One BOARD lives in the frame of the entry point, which never
    returns: it ends the machine once the runs are over. */
#pragma once

#include "board-peim/BoardWire.h"
#include "platform/PeiServices.h"
#include "platform/ReadOnlyVariable2.h"
#include "platform/Smbus2.h"

struct BOARD;

typedef struct {
  CONST CHAR16 *Name; /* not terminated; NameLength units, may be unaligned */
  UINT32 NameLength;
  EFI_GUID Guid;
  BOOLEAN Fails; /* every read fails with Status */
  EFI_STATUS Status;
  CONST UINT8 *Data;
  UINT32 DataSize;
} BOARD_VARIABLE;

typedef struct {
  UINT32 Operation; /* VELKOR_WIRE_FAULT_OP_* */
  BOOLEAN HasCommand;
  UINT32 Command;
  BOOLEAN HasTransaction;
  UINT32 Transaction;
  EFI_STATUS Status;
  BOOLEAN HasJunk; /* a failed read leaves Junk in the caller's byte */
  UINT8 Junk;
} BOARD_SMBUS_FAULT;

/* Each PPI with the way back to its board. */
typedef struct {
  EFI_PEI_READ_ONLY_VARIABLE2_PPI Ppi;
  struct BOARD *Board;
} BOARD_VARIABLE_PPI;

typedef struct {
  EFI_PEI_SMBUS2_PPI Ppi;
  struct BOARD *Board;
} BOARD_SMBUS_PPI;

typedef struct BOARD {
  BOARD_VARIABLE_PPI VariablePpi;
  BOARD_SMBUS_PPI SmbusPpi;
  EFI_PEI_PPI_DESCRIPTOR VariableDescriptor;
  EFI_PEI_PPI_DESCRIPTOR SmbusDescriptor;
  EFI_PEI_PPI_DESCRIPTOR TriggerDescriptor;

  EFI_BOOT_MODE BootMode;
  BOOLEAN HasVariablePpi;
  BOOLEAN HasSmbusPpi;
  UINT32 Deliveries;
  BOARD_VARIABLE Variables[VELKOR_WIRE_MAX_VARIABLES];
  UINT32 VariableCount;
  BOARD_SMBUS_FAULT Faults[VELKOR_WIRE_MAX_FAULTS];
  UINT32 FaultCount;
  UINT8 Registers[256];
  UINT32 Transactions; /* SMBus transactions so far, faults included */

  UINT8 Scenario[VELKOR_WIRE_MAX_SIZE];
  UINT32 ScenarioSize;
} BOARD;

/** Reads the scenario held in Board->Scenario into the board's fields.
    @retval TRUE   The board is ready.
    @retval FALSE  The scenario is malformed; a console line says how. */
BOOLEAN LoadScenario(BOARD *Board);

/** Fills in the two PPIs, their descriptors and the trigger's descriptor. */
VOID PrepareBoardPpis(BOARD *Board);
