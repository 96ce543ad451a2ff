/** The module's format engine: literal text, "%%", the "0" flag, a written
    or "*" width, the "l" size and the conversions s a S c g G r d i x X p. */
#pragma once

#include "platform/Base.h"

/** Formats into Buffer, cutting the text to Size bytes with the terminator
    counted (Size 0: no limit). An absent location for "s", "a", "S", "g"
    or "G" prints "(null)". With Size 0 a width at or above 0x80000000 (any
    negative width) pads nothing, and any smaller width pads in full: each
    directive writes at most 0x7FFFFFFF pad characters (2 GiB, the width a
    written width saturates to), for which the caller must have room.
    @return the number of bytes written before the terminator, or -1 when
            Buffer or Format is NULL. */
INT32 FormatStringV(CHAR8 *Buffer, UINT32 Size, CONST CHAR8 *Format, VA_LIST Args);

/** The variadic form of FormatStringV. */
INT32 FormatString(CHAR8 *Buffer, UINT32 Size, CONST CHAR8 *Format, ...);
