/** The services the module has no business calling. */
#include "board/BoardRules.h"
#include "board/BoardText.h"

EFI_STATUS VelkorBoardUnusedService(CONST CHAR8 *Name, CONST VELKOR_BOARD_EVENTS *Events) {
  VELKOR_BOARD_TEXT Text;
  BoardTextStart(&Text);
  BoardTextAppend(&Text, "call of unused service ");
  BoardTextAppend(&Text, Name);
  Events->Violation(Events->Context, Text.Text);
  return EFI_NOT_AVAILABLE_YET;
}
