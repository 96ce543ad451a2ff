/** Byte-wise access for the companion: little-endian fields of the
    scenario, which may sit at any alignment, and GUID comparison. */
#pragma once

#include "platform/Base.h"

/** The little-endian UINT32 at Bytes + Offset. */
UINT32 WireField(CONST UINT8 *Bytes, UINT32 Offset);

/** The GUID stored at Bytes. */
EFI_GUID WireGuid(CONST UINT8 *Bytes);

BOOLEAN SameGuid(CONST EFI_GUID *A, CONST EFI_GUID *B);
