/** Symbolic names of EFI_STATUS codes for the "%r" conversion. */
#pragma once

#include "platform/Base.h"

/** The name of Status, as a constant NUL-terminated text that lives as
    long as the module; callers read it and never change it.
    @return the name, or NULL when the code has none. */
CONST CHAR8 *StatusName(EFI_STATUS Status);
