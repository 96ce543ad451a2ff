/** Event records, cleared and filled on the stack and written byte by byte
    to the event port. */
#include "board-peim/Events.h"

#include "board-peim/WireFields.h"
#include "debug/FormatString.h"
#include "platform/Hob.h"
#include "platform/PortIo.h"

static VOID Send(VELKOR_EVENT_HEADER *Header, UINT16 Kind, UINT16 Size) {
  Header->Kind = Kind;
  Header->Size = Size;
  CONST UINT8 *Bytes = (CONST UINT8 *)Header;
  for (UINT32 i = 0; i < Size; ++i) {
    PortWriteByte(VELKOR_EVENT_PORT, Bytes[i]);
  }
}

VOID EventBegin(BOOLEAN AfterMemory) {
  VELKOR_EVENT_BEGIN_RECORD Record;
  ClearBytes(&Record, sizeof Record);
  Record.Magic = VELKOR_EVENT_MAGIC;
  Record.Version = VELKOR_EVENT_VERSION;
  Record.AfterMemory = AfterMemory ? 1u : 0u;
  Send(&Record.Header, VELKOR_EVENT_BEGIN, sizeof Record);
}

VOID EventEnd(VOID) {
  VELKOR_EVENT_END_RECORD Record;
  Send(&Record.Header, VELKOR_EVENT_END, sizeof Record);
}

static VOID SendText(UINT16 Kind, CONST CHAR8 *Format, VA_LIST Args) {
  VELKOR_EVENT_TEXT_RECORD Record;
  CHAR8 Text[VELKOR_EVENT_TEXT_SIZE + 1u];
  ClearBytes(&Record, sizeof Record);
  INT32 Length = FormatStringV(Text, sizeof Text, Format, Args);
  for (INT32 i = 0; i < Length && i < (INT32)VELKOR_EVENT_TEXT_SIZE; ++i) {
    Record.Text[i] = Text[i];
  }
  Send(&Record.Header, Kind, sizeof Record);
}

VOID EventError(CONST CHAR8 *Format, ...) {
  VA_LIST Args;
  VA_START(Args, Format);
  SendText(VELKOR_EVENT_ERROR, Format, Args);
  VA_END(Args);
}

VOID EventViolation(CONST CHAR8 *Format, ...) {
  VA_LIST Args;
  VA_START(Args, Format);
  SendText(VELKOR_EVENT_VIOLATION, Format, Args);
  VA_END(Args);
}

VOID EventPpiPlaced(CONST EFI_GUID *Guid, BOOLEAN Replaced, EFI_STATUS Status) {
  VELKOR_EVENT_PPI_PLACED_RECORD Record;
  CopyBytes(&Record.Guid, Guid, sizeof Record.Guid);
  Record.Status = Status;
  Record.Replaced = Replaced ? 1u : 0u;
  Send(&Record.Header, VELKOR_EVENT_PPI_PLACED, sizeof Record);
}

VOID EventBootModeSet(EFI_BOOT_MODE Mode, EFI_STATUS Status) {
  VELKOR_EVENT_BOOT_MODE_SET_RECORD Record;
  Record.Mode = Mode;
  Record.Status = Status;
  Send(&Record.Header, VELKOR_EVENT_BOOT_MODE_SET, sizeof Record);
}

VOID EventPpiInstalled(CONST EFI_GUID *Guid) {
  VELKOR_EVENT_PPI_INSTALLED_RECORD Record;
  CopyBytes(&Record.Guid, Guid, sizeof Record.Guid);
  Send(&Record.Header, VELKOR_EVENT_PPI_INSTALLED, sizeof Record);
}

VOID EventVariableRead(CONST CHAR16 *Name, CONST EFI_GUID *Guid, UINT64 SizeIn, UINT64 SizeOut, EFI_STATUS Status) {
  VELKOR_EVENT_VARIABLE_READ_RECORD Record;
  ClearBytes(&Record, sizeof Record);
  CopyBytes(&Record.Guid, Guid, sizeof Record.Guid);
  Record.SizeIn = SizeIn;
  Record.SizeOut = SizeOut;
  Record.Status = Status;
  UINT32 Units = 0;
  for (; Units < VELKOR_EVENT_NAME_UNITS && Name[Units] != 0; ++Units) {
    Record.Name[Units] = Name[Units];
  }
  Record.NameLength = Units;
  Send(&Record.Header, VELKOR_EVENT_VARIABLE_READ, sizeof Record);
}

VOID EventSmbus(VELKOR_EVENT_SMBUS_RECORD *Record) { Send(&Record->Header, VELKOR_EVENT_SMBUS, sizeof *Record); }

VOID EventVelkorHob(UINT32 Index, CONST UINT8 *Hob, UINT16 Type, UINT16 Length) {
  VELKOR_EVENT_VELKOR_HOB_RECORD Record;
  ClearBytes(&Record, sizeof Record);
  Record.Index = Index;
  Record.Type = Type;
  Record.Length = Length;
  UINT32 Data = Length - (UINT32)sizeof(EFI_HOB_GUID_TYPE);
  Record.DataSize = Data < VELKOR_EVENT_HOB_DATA_SIZE ? Data : VELKOR_EVENT_HOB_DATA_SIZE;
  CopyBytes(Record.Data, Hob + sizeof(EFI_HOB_GUID_TYPE), Record.DataSize);
  Send(&Record.Header, VELKOR_EVENT_VELKOR_HOB, sizeof Record);
}

VOID EventModuleImage(VELKOR_EVENT_MODULE_IMAGE_RECORD *Record) {
  Send(&Record->Header, VELKOR_EVENT_MODULE_IMAGE, sizeof *Record);
}

VOID EventRegisters(CONST UINT8 Registers[256]) {
  VELKOR_EVENT_REGISTERS_RECORD Record;
  CopyBytes(Record.Registers, Registers, sizeof Record.Registers);
  Send(&Record.Header, VELKOR_EVENT_REGISTERS, sizeof Record);
}
