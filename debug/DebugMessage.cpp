/** DebugMessage: formats a message on the stack and hands it to the
    build's observer. The firmware image's observer drops it. */
#include "debug/DebugMessage.h"
#include "debug/DebugTextObserver.h"
#include "debug/FormatString.h"

VOID DebugMessage(CONST CHAR8 *Format, ...) {
  CHAR8 Buffer[DEBUG_MESSAGE_BUFFER_SIZE];
  VA_LIST Args;
  VA_START(Args, Format);
  FormatStringV(Buffer, sizeof(Buffer), Format, Args);
  VA_END(Args);
  ObserveDebugText(Buffer);
}
