/** The HOB list, one header at a time. */
#include "board-peim/HobList.h"

/* A HOB to stop at: the end of the list, or one that would not move on. */
static CONST EFI_HOB_GENERIC_HEADER *Walkable(CONST EFI_HOB_GENERIC_HEADER *Hob) {
  if (Hob->HobType == EFI_HOB_TYPE_END_OF_HOB_LIST || Hob->HobLength < sizeof(EFI_HOB_GENERIC_HEADER)) {
    return NULL;
  }
  return Hob;
}

EFI_STATUS FirstHob(CONST EFI_PEI_SERVICES **PeiServices, CONST EFI_HOB_GENERIC_HEADER **Hob) {
  VOID *List = NULL;
  EFI_STATUS Status = (*PeiServices)->GetHobList(PeiServices, &List);
  if (EFI_ERROR(Status)) {
    return Status;
  }
  if (List == NULL) {
    return EFI_NOT_FOUND;
  }
  *Hob = Walkable((CONST EFI_HOB_GENERIC_HEADER *)List);
  return EFI_SUCCESS;
}

CONST EFI_HOB_GENERIC_HEADER *NextHob(CONST EFI_HOB_GENERIC_HEADER *Hob) {
  return Walkable((CONST EFI_HOB_GENERIC_HEADER *)((CONST UINT8 *)Hob + Hob->HobLength));
}
