/** Symbolic names of EFI_STATUS codes for the "%r" conversion. */
#pragma once

#include "platform/Base.h"

/* The bytes of the longest name with its terminator. */
#define STATUS_NAME_SIZE 35u

/** Writes the name of Status into Name, which holds STATUS_NAME_SIZE bytes.
    @return Name, or NULL (Name untouched) when the code has no name. */
CONST CHAR8 *StatusName(EFI_STATUS Status, CHAR8 *Name);
