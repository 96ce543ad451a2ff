/** Sentences the board builds for its violations, in a buffer of its own:
    literal parts and decimal numbers, cut to the buffer with the
    terminator counted. */
#pragma once

#include "platform/Base.h"

/* The longest sentence an event carries, its terminator counted. */
#define VELKOR_BOARD_TEXT_SIZE 120u

typedef struct {
  CHAR8 Text[VELKOR_BOARD_TEXT_SIZE];
  UINT32 Length;
} VELKOR_BOARD_TEXT;

VOID BoardTextStart(VELKOR_BOARD_TEXT *Text);
VOID BoardTextAppend(VELKOR_BOARD_TEXT *Text, CONST CHAR8 *Part);
VOID BoardTextAppendDecimal(VELKOR_BOARD_TEXT *Text, UINT32 Value);
