/** Walking the HOB list the PEI core hands out: the one walk the
    companion's reports share. */
#pragma once

#include "platform/Hob.h"
#include "platform/PeiServices.h"

/** The first HOB of the core's list into *Hob, NULL for an empty list.
    @retval EFI_SUCCESS    *Hob is set.
    @retval EFI_NOT_FOUND  The core handed out no list.
    @retval other          The status of GetHobList. */
EFI_STATUS FirstHob(CONST EFI_PEI_SERVICES **PeiServices, CONST EFI_HOB_GENERIC_HEADER **Hob);

/** The HOB after Hob.
    @retval NULL  Hob ends the list, or its length could not step past its own header. */
CONST EFI_HOB_GENERIC_HEADER *NextHob(CONST EFI_HOB_GENERIC_HEADER *Hob);
