/** The module's debug messages: formatted in full, then handed to the
    build's observer, which in the firmware image drops them. */
#pragma once

#include "platform/Base.h"

/* The tag that every debug message of the module begins with. */
#define DEBUG_MESSAGE_TAG "[KelOcDebug] "

/** Writes DEBUG_MESSAGE_TAG and then Format, formatted, into a 256-byte
    stack buffer and hands the text to ObserveDebugText. Cannot fail; a text
    over 255 bytes, the tag counted, is cut. */
VOID DebugMessage(CONST CHAR8 *Format, ...);
