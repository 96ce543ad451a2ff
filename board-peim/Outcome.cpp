/** The HOB list and the registers, as event records. */
#include "board-peim/Outcome.h"

#include "board-peim/Events.h"
#include "board-peim/HobList.h"
#include "board/BoardBytes.h"
#include "module/VelkorGuids.h"

VOID ReportVelkorHobs(CONST EFI_PEI_SERVICES **PeiServices) {
  CONST EFI_HOB_GENERIC_HEADER *Hob = NULL;
  if (EFI_ERROR(FirstHob(PeiServices, &Hob))) {
    EventError("GetHobList failed");
    return;
  }
  for (UINT32 Index = 0; Hob != NULL; Hob = NextHob(Hob), ++Index) {
    CONST EFI_HOB_GUID_TYPE *Guided = (CONST EFI_HOB_GUID_TYPE *)Hob;
    if (Hob->HobType == EFI_HOB_TYPE_GUID_EXTENSION && Hob->HobLength >= sizeof(EFI_HOB_GUID_TYPE) &&
        SameGuid(&Guided->Name, &VelkorHobGuid)) {
      EventVelkorHob(Index, (CONST UINT8 *)Hob, Hob->HobType, Hob->HobLength);
    }
  }
}

VOID ReportRegisters(CONST BOARD *Board) { EventRegisters(Board->State.Registers); }
