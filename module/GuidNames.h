/** The names by which the board's traces, reports and messages show the
    GUIDs the module uses: the one table of them, beside the GUIDs, for the
    host model and the companion board PEIM alike, and so freestanding like
    the module (statuses are named by the module's own StatusName). The
    module itself never reads it. */
#pragma once

#include "module/VelkorGuids.h"

typedef struct {
  CONST EFI_GUID *Guid;
  CONST CHAR8 *Name;
} VELKOR_GUID_NAME;

inline constexpr VELKOR_GUID_NAME mVelkorGuidNames[] = {
    {&VelkorTriggerPpiGuid, "VelkorTriggerPpiGuid"},
    {&gEfiPeiReadOnlyVariable2PpiGuid, "EFI_PEI_READ_ONLY_VARIABLE2_PPI_GUID"},
    {&gEfiPeiSmbus2PpiGuid, "EFI_PEI_SMBUS2_PPI_GUID"},
    {&CounterVariableGuid, "CounterVariableGuid"},
    {&SetupVariableGuid, "SetupVariableGuid"},
    {&VelkorHobGuid, "VelkorHobGuid"},
};
