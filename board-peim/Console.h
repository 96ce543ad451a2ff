/** The names by which the companion's messages show a status or a GUID,
    as the board model's trace shows them. */
#pragma once

#include "platform/Base.h"

/* Room for "0x", eight digits and the terminator. */
#define STATUS_TEXT_SIZE 11u

/** The name by which the board model's trace shows a status: its symbolic
    name, or "0x" and eight hexadecimal digits written into Text. */
CONST CHAR8 *StatusText(EFI_STATUS Status, CHAR8 Text[STATUS_TEXT_SIZE]);

/** The name by which the trace shows a GUID: one of the project's own
    names, or the lower-case registry form. Text holds at least 40 bytes. */
CONST CHAR8 *GuidText(CONST EFI_GUID *Guid, CHAR8 *Text);
