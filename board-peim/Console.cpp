/** Lines on the debug console, and the names the trace uses. */
#include "board-peim/Console.h"

#include "debug/FormatString.h"
#include "debug/StatusName.h"
#include "board-peim/WireFields.h"
#include "module/VelkorGuidNames.h"
#include "platform/PortIo.h"

#define DEBUG_CONSOLE_PORT 0x402u
#define CONSOLE_LINE_SIZE 224u

VOID ConsoleLine(CONST CHAR8 *Format, ...) {
  CHAR8 Line[CONSOLE_LINE_SIZE];
  VA_LIST Args;
  VA_START(Args, Format);
  INT32 Length = FormatStringV(Line, sizeof Line, Format, Args);
  VA_END(Args);
  for (CONST CHAR8 *c = CONSOLE_TAG; *c != 0; ++c) {
    PortWriteByte(DEBUG_CONSOLE_PORT, (UINT8)*c);
  }
  for (INT32 i = 0; i < Length; ++i) {
    PortWriteByte(DEBUG_CONSOLE_PORT, (UINT8)Line[i]);
  }
  PortWriteByte(DEBUG_CONSOLE_PORT, '\n');
}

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
