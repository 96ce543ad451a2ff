/** Building the board's sentences. */
#include "board/BoardText.h"

static VOID AppendCharacter(VELKOR_BOARD_TEXT *Text, CHAR8 Character) {
  if (Text->Length + 1u < VELKOR_BOARD_TEXT_SIZE) {
    Text->Text[Text->Length++] = Character;
    Text->Text[Text->Length] = '\0';
  }
}

VOID BoardTextStart(VELKOR_BOARD_TEXT *Text) {
  Text->Length = 0;
  Text->Text[0] = '\0';
}

VOID BoardTextAppend(VELKOR_BOARD_TEXT *Text, CONST CHAR8 *Part) {
  for (; *Part != '\0'; ++Part) {
    AppendCharacter(Text, *Part);
  }
}

/* Digits by subtracting powers of ten, as the board has no division. */
VOID BoardTextAppendDecimal(VELKOR_BOARD_TEXT *Text, UINT32 Value) {
  static CONST UINT32 Powers[] = {1000000000u, 100000000u, 10000000u, 1000000u, 100000u,
                                  10000u,      1000u,      100u,      10u,      1u};
  BOOLEAN Started = FALSE;
  for (UINT32 Power : Powers) {
    CHAR8 Digit = '0';
    while (Value >= Power) {
      Value -= Power;
      ++Digit;
    }
    Started = Started || Digit != '0' || Power == 1u;
    if (Started) {
      AppendCharacter(Text, Digit);
    }
  }
}
