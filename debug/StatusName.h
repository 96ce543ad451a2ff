/** Symbolic names of EFI_STATUS codes for the "%r" conversion. */
#pragma once

#include "platform/Base.h"

/** Returns the name of Status, or NULL when the code has no name. */
CONST CHAR8 *StatusName(EFI_STATUS Status);
