/** DebugMessage: formats a message on the stack, after the tag that every
    message of the module begins with, and hands it to the build's
    observer. The firmware image's observer drops it. */
#include "debug/DebugMessage.h"
#include "debug/DebugTextObserver.h"
#include "debug/FormatString.h"

#define DEBUG_MESSAGE_BUFFER_SIZE 256u

/* Written here once rather than at the start of every message's format. */
static CONST CHAR8 mDebugMessageTag[] = DEBUG_MESSAGE_TAG;

VOID DebugMessage(CONST CHAR8 *Format, ...) {
  CHAR8 Buffer[DEBUG_MESSAGE_BUFFER_SIZE];
  UINT32 Tag = 0;
  for (; mDebugMessageTag[Tag] != 0; Tag++) {
    Buffer[Tag] = mDebugMessageTag[Tag];
  }
  VA_LIST Args;
  VA_START(Args, Format);
  FormatStringV(Buffer + Tag, sizeof(Buffer) - Tag, Format, Args);
  VA_END(Args);
  ObserveDebugText(Buffer);
}
