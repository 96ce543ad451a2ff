/** The names by which traces and reports show the GUIDs the module uses,
    for the host's board model and the companion board PEIM alike. Not part
    of the module's image. */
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
