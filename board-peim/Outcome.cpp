/** The HOB list and the registers, as the board model dumps them. */
#include "board-peim/Outcome.h"

#include "debug/FormatString.h"
#include "board-peim/Console.h"
#include "board-peim/WireFields.h"
#include "module/VelkorGuids.h"
#include "platform/Hob.h"

#define BYTES_PER_LINE 16u

/** One line of up to 16 bytes after Label, in "  data 00: 00 11 .." form. */
static VOID ReportBytes(CONST CHAR8 *Label, UINT32 Offset, CONST UINT8 *Bytes, UINT32 Count) {
  CHAR8 Text[3u * BYTES_PER_LINE + 1u];
  CHAR8 *Next = Text;
  for (UINT32 i = 0; i < Count; ++i) {
    Next += FormatString(Next, 4, " %02x", Bytes[i]);
  }
  *Next = 0;
  ConsoleLine("%a %02x:%a", Label, Offset, Text);
}

VOID ReportVelkorHobs(CONST EFI_PEI_SERVICES **PeiServices) {
  VOID *List = NULL;
  EFI_STATUS Status = (*PeiServices)->GetHobList(PeiServices, &List);
  if (EFI_ERROR(Status) || List == NULL) {
    ConsoleLine("error: GetHobList failed");
    return;
  }
  CONST UINT8 *At = (CONST UINT8 *)List;
  for (UINT32 Index = 0;; ++Index) {
    CONST EFI_HOB_GENERIC_HEADER *Header = (CONST EFI_HOB_GENERIC_HEADER *)At;
    if (Header->HobType == EFI_HOB_TYPE_END_OF_HOB_LIST || Header->HobLength < sizeof(EFI_HOB_GENERIC_HEADER)) {
      return;
    }
    CONST EFI_HOB_GUID_TYPE *Guided = (CONST EFI_HOB_GUID_TYPE *)At;
    if (Header->HobType == EFI_HOB_TYPE_GUID_EXTENSION && Header->HobLength >= sizeof(EFI_HOB_GUID_TYPE) &&
        SameGuid(&Guided->Name, &VelkorHobGuid)) {
      ConsoleLine("HOB[%d]: Type = 0x%04x (GUID Extension), Length = 0x%04x, Name = VelkorHobGuid", Index,
                  Header->HobType, Header->HobLength);
      for (UINT32 Data = sizeof(EFI_HOB_GUID_TYPE); Data < Header->HobLength; Data += BYTES_PER_LINE) {
        UINT32 Left = Header->HobLength - Data;
        ReportBytes("  data", Data - (UINT32)sizeof(EFI_HOB_GUID_TYPE), At + Data,
                    Left < BYTES_PER_LINE ? Left : BYTES_PER_LINE);
      }
    }
    At += Header->HobLength;
  }
}

VOID ReportRegisters(CONST BOARD *Board) {
  for (UINT32 Row = 0; Row < 256u; Row += BYTES_PER_LINE) {
    ReportBytes("registers", Row, &Board->Registers[Row], BYTES_PER_LINE);
  }
}
