/** The HOB list and the registers, as event records. */
#include "board-peim/Outcome.h"

#include "board-peim/Events.h"
#include "board/BoardBytes.h"
#include "module/VelkorGuids.h"
#include "platform/Hob.h"

VOID ReportVelkorHobs(CONST EFI_PEI_SERVICES **PeiServices) {
  VOID *List = NULL;
  EFI_STATUS Status = (*PeiServices)->GetHobList(PeiServices, &List);
  if (EFI_ERROR(Status) || List == NULL) {
    EventError("GetHobList failed");
    return;
  }
  CONST UINT8 *At = (CONST UINT8 *)List;
  for (UINT32 Index = 0;; ++Index) {
    CONST EFI_HOB_GENERIC_HEADER *Header = (CONST EFI_HOB_GENERIC_HEADER *)At;
    if (Header->HobType == EFI_HOB_TYPE_END_OF_HOB_LIST || Header->HobLength < sizeof(EFI_HOB_GENERIC_HEADER)) {
      return;
    }
    CONST EFI_HOB_GUID_TYPE *Guided = (CONST EFI_HOB_GUID_TYPE *)At;
    if (Header->HobType == EFI_HOB_TYPE_GUID_EXTENSION && Header->HobLength >= sizeof(EFI_HOB_GUID_TYPE) &&
        SameGuid(&Guided->Name, &VelkorHobGuid)) {
      EventVelkorHob(Index, At, Header->HobType, Header->HobLength);
    }
    At += Header->HobLength;
  }
}

VOID ReportRegisters(CONST BOARD *Board) { EventRegisters(Board->State.Registers); }
