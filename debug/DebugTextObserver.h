/** The one seam through which a build may see the module's debug text.
    One instance per build, chosen at link time: the firmware image drops
    the text, the host build hands it to the board model. */
#pragma once

#include "platform/Base.h"

/** Receives one formatted, NUL-terminated message; must not keep Text. */
VOID ObserveDebugText(CONST CHAR8 *Text);
