/** The module's debug messages: formatted in full, then handed to the
    build's observer, which in the firmware image drops them. */
#pragma once

#include "platform/Base.h"

/** Formats a message into a 256-byte stack buffer and hands it to
    ObserveDebugText. Cannot fail; a text over 255 bytes is cut. */
VOID DebugMessage(CONST CHAR8 *Format, ...);
