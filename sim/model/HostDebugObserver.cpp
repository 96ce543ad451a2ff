// The host build's instance of the debug-text observer: each message goes
// to the active board's trace; with no board in force it is dropped, as in
// the firmware image.
#include "debug/DebugTextObserver.h"
#include "sim/model/ActiveBoard.h"
#include "sim/model/Board.h"

VOID ObserveDebugText(CONST CHAR8 *Text) {
  if (velkor::sim::Board* board = velkor::sim::activeBoard()) board->debugText(Text);
}
