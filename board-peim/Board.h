/** The board that the companion PEIM plays inside a real PEI core: the
    board core's state loaded from the scenario it was handed, the storage
    behind it, the two PPIs that serve the module's calls from the core's
    rules, and the descriptors it installs them with. One BOARD lives in the
    frame of the entry point, which never returns: it ends the machine once
    the runs are over. */
#pragma once

#include "board-peim/BoardWire.h"
#include "board/BoardState.h"
#include "platform/PeiServices.h"
#include "platform/ReadOnlyVariable2.h"
#include "platform/Smbus2.h"

struct BOARD;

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

  VELKOR_BOARD_STATE State;
  VELKOR_BOARD_VARIABLE Variables[VELKOR_WIRE_MAX_VARIABLES];
  VELKOR_BOARD_FAULT Faults[VELKOR_WIRE_MAX_FAULTS];

  UINT8 Scenario[VELKOR_WIRE_MAX_SIZE]; /* the names and data of Variables point in here */
  UINT32 ScenarioSize;
} BOARD;

/** Reads the scenario held in Board->Scenario into the board's state.
    @retval TRUE   The board is ready.
    @retval FALSE  The scenario is malformed; an event says how. */
BOOLEAN LoadScenario(BOARD *Board);

/** Fills in the two PPIs, their descriptors and the trigger's descriptor. */
VOID PrepareBoardPpis(BOARD *Board);
