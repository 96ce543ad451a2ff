/** Byte-wise copies for the freestanding board, which has no library
    routines and meets records at any alignment, and GUID comparison. */
#pragma once

#include "platform/Base.h"

VOID CopyBytes(VOID *To, CONST VOID *From, UINT32 Size);
VOID ClearBytes(VOID *To, UINT32 Size);

BOOLEAN SameGuid(CONST EFI_GUID *A, CONST EFI_GUID *B);
