/** The firmware image's debug-text observer: the text goes nowhere.
    Kept a real function of its own, so that an emulator running the image
    can find it in the link map and watch each message arrive: never
    inlined, and the empty asm statement (which emits no instruction) keeps
    a whole-program optimiser from proving the call useless. */
#include "debug/DebugTextObserver.h"

__attribute__((noinline)) VOID ObserveDebugText(CONST CHAR8 *Text) {
  (VOID) Text;
  __asm__ __volatile__("" : : : "memory");
}
