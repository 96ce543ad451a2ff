/** Byte-wise copies and GUID comparison. */
#include "board/BoardBytes.h"

VOID CopyBytes(VOID *To, CONST VOID *From, UINT32 Size) {
  UINT8 *t = (UINT8 *)To;
  CONST UINT8 *f = (CONST UINT8 *)From;
  for (UINT32 i = 0; i < Size; ++i) {
    t[i] = f[i];
  }
}

VOID ClearBytes(VOID *To, UINT32 Size) {
  UINT8 *t = (UINT8 *)To;
  for (UINT32 i = 0; i < Size; ++i) {
    t[i] = 0;
  }
}

BOOLEAN SameGuid(CONST EFI_GUID *A, CONST EFI_GUID *B) {
  CONST UINT8 *a = (CONST UINT8 *)A;
  CONST UINT8 *b = (CONST UINT8 *)B;
  for (UINTN i = 0; i < sizeof(EFI_GUID); ++i) {
    if (a[i] != b[i]) {
      return FALSE;
    }
  }
  return TRUE;
}
