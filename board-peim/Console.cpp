/** The names the companion's messages use. */
#include "board-peim/Console.h"

#include "debug/FormatString.h"
#include "debug/StatusName.h"
#include "board/BoardBytes.h"
#include "module/GuidNames.h"

// Both functions look for a known name first and format into Text only when there is none, so
// callers must use the returned pointer: Text may be left unwritten.
CONST CHAR8 *StatusText(EFI_STATUS Status, CHAR8 Text[STATUS_TEXT_SIZE]) {
  CONST CHAR8 *Name = StatusName(Status);
  if (Name != NULL) {
    return Name;
  }
  FormatString(Text, STATUS_TEXT_SIZE, "0x%08x", Status);
  return Text;
}

CONST CHAR8 *GuidText(CONST EFI_GUID *Guid, CHAR8 *Text) {
  for (CONST VELKOR_GUID_NAME &Known : mVelkorGuidNames) {
    if (SameGuid(Known.Guid, Guid)) {
      return Known.Name;
    }
  }
  FormatString(Text, 40, "%g", Guid);
  return Text;
}
