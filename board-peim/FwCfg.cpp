/** fw_cfg over its I/O ports: a 16-bit selector written to 0x510 chooses an
    item, each read of 0x511 yields its next byte. The file directory
    (selector 0x19) is a big-endian count, then 64-byte entries: big-endian
    size and selector, two reserved bytes and the NUL-padded name. */
#include "board-peim/FwCfg.h"

#include "platform/PortIo.h"

#define FW_CFG_SELECTOR_PORT 0x510u
#define FW_CFG_DATA_PORT 0x511u
#define FW_CFG_FILE_DIRECTORY 0x19u
#define FW_CFG_NAME_SIZE 56u

static VOID SelectItem(UINT16 Selector) {
  __asm__ __volatile__("outw %w0, %w1" : : "a"(Selector), "Nd"((UINT16)FW_CFG_SELECTOR_PORT) : "memory");
}

static UINT32 ReadBigEndian(UINT32 Bytes) {
  UINT32 Value = 0;
  for (UINT32 i = 0; i < Bytes; ++i) {
    Value = Value << 8 | PortReadByte(FW_CFG_DATA_PORT);
  }
  return Value;
}

BOOLEAN FwCfgFindFile(CONST CHAR8 *Name, UINT16 *Selector, UINT32 *Size) {
  SelectItem(FW_CFG_FILE_DIRECTORY);
  UINT32 Count = ReadBigEndian(4);
  for (UINT32 Entry = 0; Entry < Count; ++Entry) {
    UINT32 EntrySize = ReadBigEndian(4);
    UINT16 EntrySelector = (UINT16)ReadBigEndian(2);
    ReadBigEndian(2);
    BOOLEAN Same = TRUE;
    BOOLEAN Ended = FALSE;
    for (UINT32 i = 0; i < FW_CFG_NAME_SIZE; ++i) {
      CHAR8 c = (CHAR8)PortReadByte(FW_CFG_DATA_PORT);
      CHAR8 Wanted = Ended ? 0 : Name[i];
      if (Wanted == 0) {
        Ended = TRUE;
      }
      if (c != Wanted) {
        Same = FALSE;
      }
    }
    if (Same) {
      *Selector = EntrySelector;
      *Size = EntrySize;
      return TRUE;
    }
  }
  return FALSE;
}

VOID FwCfgRead(UINT16 Selector, UINT8 *Buffer, UINT32 Size) {
  SelectItem(Selector);
  for (UINT32 i = 0; i < Size; ++i) {
    Buffer[i] = PortReadByte(FW_CFG_DATA_PORT);
  }
}
