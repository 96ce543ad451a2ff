/** The two conversions whose text the engine produces by formatting once
    more: GUIDs ("%g", "%G") and status codes ("%r"). Internal to the
    engine. */
#pragma once

#include "platform/Base.h"

/** Formats Guid in its 36-character registry form into Buffer, cut to
    Size as FormatString cuts; upper case when UpperCase is TRUE.
    Guid must not be NULL. @return the count FormatString returned. */
INT32 FormatGuid(CHAR8 *Buffer, UINT32 Size, CONST EFI_GUID *Guid, BOOLEAN UpperCase);

/** Formats the name of Status, or "Status Code(" its upper-case hexadecimal
    ")" when it has none, into Buffer cut to Size.
    @return the count FormatString returned. */
INT32 FormatStatus(CHAR8 *Buffer, UINT32 Size, EFI_STATUS Status);
