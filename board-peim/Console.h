/** The companion's report: lines on QEMU's debug console (port 0x402),
    each tagged "[VelkorBoard] " so that the test can tell them from the
    firmware's own output, in the trace form of the board model. */
#pragma once

#include "platform/Base.h"

#define CONSOLE_TAG "[VelkorBoard] "

/* Room for "0x", eight digits and the terminator. */
#define STATUS_TEXT_SIZE 11u

/** Formats one line with the module's format engine and sends it, tag
    first and newline last. A line longer than 200 characters is cut. */
VOID ConsoleLine(CONST CHAR8 *Format, ...);

/** The name by which the board model's trace shows a status: its symbolic
    name, or "0x" and eight hexadecimal digits written into Text. */
CONST CHAR8 *StatusText(EFI_STATUS Status, CHAR8 Text[STATUS_TEXT_SIZE]);

/** The name by which the trace shows a GUID: one of the project's own
    names, or the lower-case registry form. Text holds at least 40 bytes. */
CONST CHAR8 *GuidText(CONST EFI_GUID *Guid, CHAR8 *Text);
