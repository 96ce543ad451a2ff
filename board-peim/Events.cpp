/** Event records, cleared and filled on the stack and written byte by byte
    to the event port. */
#include "board-peim/Events.h"

#include "board/BoardBytes.h"
#include "debug/FormatString.h"
#include "platform/Hob.h"
#include "platform/PortIo.h"

// Turns each report into a fixed-size record on the stack and pushes it through the event port in
// memory order. The event functions fill in their own fields, then hand the header to Send, which
// stamps kind and size and writes the bytes. Send reads Size bytes from the header's address, so
// the header must come first in every record and Size must count the whole record. Text and names
// are cut to their arrays, so a record's size depends on its kind alone.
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
  // Any nonzero BOOLEAN goes out as exactly 1.
  Record.AfterMemory = AfterMemory ? 1u : 0u;
  Send(&Record.Header, VELKOR_EVENT_BEGIN, sizeof Record);
}

VOID EventEnd(VOID) {
  VELKOR_EVENT_END_RECORD Record;
  Send(&Record.Header, VELKOR_EVENT_END, sizeof Record);
}

static VOID SendText(UINT16 Kind, CONST CHAR8 *Format, VA_LIST Args) {
  VELKOR_EVENT_TEXT_RECORD Record;
  // One byte more than the record's text, so that a sentence filling the record completely still
  // has room for the terminator here.
  CHAR8 Text[VELKOR_EVENT_TEXT_SIZE + 1u];
  // The whole record is sent whatever the sentence's length, so the part of Text behind a short
  // sentence must already be zero.
  ClearBytes(&Record, sizeof Record);
  INT32 Length = FormatStringV(Text, sizeof Text, Format, Args);
  // The terminator is not copied: a sentence that fills Record.Text arrives without one, and a
  // Length of zero or less copies nothing.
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

VOID EventViolation(CONST CHAR8 *Text) {
  VELKOR_EVENT_TEXT_RECORD Record;
  ClearBytes(&Record, sizeof Record);
  for (UINT32 i = 0; i < VELKOR_EVENT_TEXT_SIZE && Text[i] != '\0'; ++i) {
    Record.Text[i] = Text[i];
  }
  Send(&Record.Header, VELKOR_EVENT_VIOLATION, sizeof Record);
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

VOID EventVariableRead(CONST VELKOR_BOARD_VARIABLE_READ *Read) {
  VELKOR_EVENT_VARIABLE_READ_RECORD Record;
  ClearBytes(&Record, sizeof Record);
  CopyBytes(&Record.Guid, Read->Guid, sizeof Record.Guid);
  Record.SizeIn = Read->SizeIn;
  Record.SizeOut = Read->SizeOut;
  Record.Status = Read->Status;
  UINT32 Units = Read->NameLength < VELKOR_EVENT_NAME_UNITS ? Read->NameLength : VELKOR_EVENT_NAME_UNITS;
  for (UINT32 i = 0; i < Units; ++i) {
    Record.Name[i] = Read->Name[i];
  }
  Record.NameLength = Units;
  Send(&Record.Header, VELKOR_EVENT_VARIABLE_READ, sizeof Record);
}

VOID EventSmbus(CONST VELKOR_BOARD_SMBUS_TRANSACTION *Transaction) {
  VELKOR_EVENT_SMBUS_RECORD Record;
  ClearBytes(&Record, sizeof Record);
  Record.Address = Transaction->Address;
  Record.Command = Transaction->Command;
  Record.Length = Transaction->Length;
  Record.Operation = Transaction->Operation;
  Record.Status = Transaction->Status;
  Record.Pec = Transaction->Pec ? 1u : 0u;
  Record.Value = Transaction->Value;
  Record.HasJunk = Transaction->HasJunk ? 1u : 0u;
  Record.Junk = Transaction->Junk;
  Send(&Record.Header, VELKOR_EVENT_SMBUS, sizeof Record);
}

static VOID ReceiveVariableRead(VOID *Context, CONST VELKOR_BOARD_VARIABLE_READ *Read) {
  (VOID) Context;
  EventVariableRead(Read);
}

static VOID ReceiveSmbus(VOID *Context, CONST VELKOR_BOARD_SMBUS_TRANSACTION *Transaction) {
  (VOID) Context;
  EventSmbus(Transaction);
}

static VOID ReceiveViolation(VOID *Context, CONST CHAR8 *Text) {
  (VOID) Context;
  EventViolation(Text);
}

VELKOR_BOARD_EVENTS BoardEventReceivers(VOID) {
  VELKOR_BOARD_EVENTS Events = {NULL, ReceiveVariableRead, ReceiveSmbus, ReceiveViolation};
  return Events;
}

VOID EventVelkorHob(UINT32 Index, CONST UINT8 *Hob, UINT16 Type, UINT16 Length) {
  VELKOR_EVENT_VELKOR_HOB_RECORD Record;
  ClearBytes(&Record, sizeof Record);
  Record.Index = Index;
  Record.Type = Type;
  Record.Length = Length;
  // Length must cover the GUID header, or this subtraction wraps to a huge value. With the 24-byte
  // header, a HOB of 32 bytes has 8 bytes of data.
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
