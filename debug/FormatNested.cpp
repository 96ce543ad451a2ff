/** GUID and status-code text for the format engine, each produced by one
    nested FormatString call whose format holds neither "%g", "%G" nor "%r",
    so the nesting ends there. */
#include "debug/FormatNested.h"
#include "debug/FormatString.h"
#include "debug/NumberConversion.h"
#include "debug/StatusName.h"

static CONST CHAR8 mGuidFormat[] = "%08x-%04x-%04x-%02x%02x-%02x%02x%02x%02x%02x%02x";

/** The fields are widened with zeros; a Data1 at or above 0x80000000 still
    prints as exactly eight digits. Upper-casing starts where the GUID's
    text begins and ends at the terminator FormatString left after it. */
INT32 FormatGuid(CHAR8 *Buffer, UINT32 Size, CONST EFI_GUID *Guid, BOOLEAN UpperCase) {
  INT32 Count = FormatString(Buffer, Size, mGuidFormat, Guid->Data1, (UINT32)Guid->Data2, (UINT32)Guid->Data3,
                             (UINT32)Guid->Data4[0], (UINT32)Guid->Data4[1], (UINT32)Guid->Data4[2],
                             (UINT32)Guid->Data4[3], (UINT32)Guid->Data4[4], (UINT32)Guid->Data4[5],
                             (UINT32)Guid->Data4[6], (UINT32)Guid->Data4[7]);
  if (UpperCase) {
    UpperCaseInPlace(Buffer);
  }
  return Count;
}

/** Kept out of line: inlined into the engine it makes the image larger. */
__attribute__((noinline)) INT32 FormatStatus(CHAR8 *Buffer, UINT32 Size, EFI_STATUS Status) {
  CONST CHAR8 *Name = StatusName(Status);
  if (Name != NULL) {
    return FormatString(Buffer, Size, "%s", Name);
  }
  return FormatString(Buffer, Size, "%s(%X)", "Status Code", Status);
}
