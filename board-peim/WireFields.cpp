/** Byte-wise fields and GUID comparison. */
#include "board-peim/WireFields.h"

UINT32 WireField(CONST UINT8 *Bytes, UINT32 Offset) {
  CONST UINT8 *p = Bytes + Offset;
  return (UINT32)p[0] | (UINT32)p[1] << 8 | (UINT32)p[2] << 16 | (UINT32)p[3] << 24;
}

EFI_GUID WireGuid(CONST UINT8 *Bytes) {
  EFI_GUID Guid;
  Guid.Data1 = WireField(Bytes, 0);
  Guid.Data2 = (UINT16)(Bytes[4] | Bytes[5] << 8);
  Guid.Data3 = (UINT16)(Bytes[6] | Bytes[7] << 8);
  for (UINTN i = 0; i < 8; ++i) {
    Guid.Data4[i] = Bytes[8 + i];
  }
  return Guid;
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
