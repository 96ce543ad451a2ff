/** What the companion reports once the runs are over: every VelkorHob in
    the HOB list, with its place in the list, and the controller's
    registers. */
#pragma once

#include "board-peim/Board.h"

/** Reports each VelkorHob of the HOB list with its index in the list. */
VOID ReportVelkorHobs(CONST EFI_PEI_SERVICES **PeiServices);

/** Reports the 256 registers. */
VOID ReportRegisters(CONST BOARD *Board);
