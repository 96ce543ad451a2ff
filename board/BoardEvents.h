/** What a call to the board caused, as the board reports it to its wrapper:
    a variable read, an SMBus transaction, or a violation (a call the module
    has no business making). The host model turns each into a trace line;
    the companion PEIM into an event record for the host to read back. */
#pragma once

#include "platform/Base.h"

typedef struct {
  CONST CHAR16 *Name; /* the caller's name, NameLength units */
  UINT32 NameLength;
  CONST EFI_GUID *Guid;
  UINT64 SizeIn;  /* *DataSize as the caller passed it */
  UINT64 SizeOut; /* *DataSize as handed back, or SizeIn where it is left alone */
  EFI_STATUS Status;
} VELKOR_BOARD_VARIABLE_READ;

/** Value is the byte written, or the byte read on success (0 otherwise);
    Junk, where HasJunk is set, what a failed read left in the caller's byte. */
typedef struct {
  UINT64 Address; /* the whole EFI_SMBUS_DEVICE_ADDRESS value */
  UINT64 Command;
  UINT64 Length; /* *Length as the caller passed it */
  UINT32 Operation;
  EFI_STATUS Status;
  BOOLEAN Pec;
  UINT8 Value;
  BOOLEAN HasJunk;
  UINT8 Junk;
} VELKOR_BOARD_SMBUS_TRANSACTION;

/** The wrapper's receivers; each is called once per event, in order, while
    the call that caused it runs. */
typedef struct {
  VOID *Context;
  VOID (*VariableRead)(VOID *Context, CONST VELKOR_BOARD_VARIABLE_READ *Read);
  VOID (*SmbusTransaction)(VOID *Context, CONST VELKOR_BOARD_SMBUS_TRANSACTION *Transaction);
  VOID (*Violation)(VOID *Context, CONST CHAR8 *Text); /* a sentence, terminated */
} VELKOR_BOARD_EVENTS;
