/** The module's debug messages: formatted in full, then handed to the
    build's observer, which in the firmware image drops them. */
#pragma once

#include "platform/Base.h"

/* The bytes of the stack buffer that a message is formatted into. */
#define DEBUG_MESSAGE_BUFFER_SIZE 256u

/** Formats Format with the arguments that follow into a stack buffer of
    DEBUG_MESSAGE_BUFFER_SIZE bytes and hands the text to ObserveDebugText.
    Cannot fail; a text over 255 bytes is cut. */
VOID DebugMessage(CONST CHAR8 *Format, ...);
