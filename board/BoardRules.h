/** The board's rules, once for every wrapper: GetVariable over the store,
    SMBus Execute on the bus with the controller at 0x1F and its faults, and
    the services the module has no business calling. Each takes the board,
    what the caller passed (values, and whether each pointer was there) and
    the wrapper's event receivers; it answers with the status and with what
    the wrapper is to write back through the caller's pointers, and nothing
    else. The wrapper reports the events and writes the answer. */
#pragma once

#include "board/BoardEvents.h"
#include "board/BoardState.h"

typedef struct {
  CONST CHAR16 *Name; /* NULL when the caller passed none; NameLength units */
  UINT32 NameLength;
  CONST EFI_GUID *Guid; /* NULL when the caller passed none */
  BOOLEAN HasAttributes;
  BOOLEAN HasDataSize;
  UINT64 DataSize;
  BOOLEAN HasData;
} VELKOR_BOARD_GET_VARIABLE_CALL;

typedef struct {
  EFI_STATUS Status;
  BOOLEAN SetsDataSize; /* *DataSize = DataSize */
  UINT64 DataSize;
  CONST VELKOR_BOARD_VARIABLE *Copied; /* its data goes into the caller's buffer; NULL for none */
  BOOLEAN SetsAttributes; /* *Attributes = Attributes */
  UINT32 Attributes;
} VELKOR_BOARD_GET_VARIABLE_ANSWER;

/** GetVariable of the read-only variable PPI.
    @retval EFI_SUCCESS            The variable's data goes to the caller.
    @retval EFI_NOT_FOUND          No variable of that name and GUID.
    @retval EFI_BUFFER_TOO_SMALL   *DataSize is short; DataSize is the size needed.
    @retval EFI_INVALID_PARAMETER  A name, GUID or size missing (a violation), or
                                   no buffer for data that would have to be written.
    @retval other                  The status every read of that variable fails with. */
VELKOR_BOARD_GET_VARIABLE_ANSWER VelkorBoardGetVariable(CONST VELKOR_BOARD_STATE *Board,
                                                        CONST VELKOR_BOARD_GET_VARIABLE_CALL *Call,
                                                        CONST VELKOR_BOARD_EVENTS *Events);

typedef struct {
  UINT64 Address; /* the whole EFI_SMBUS_DEVICE_ADDRESS value */
  UINT64 Command;
  UINT32 Operation;
  BOOLEAN Pec;
  BOOLEAN HasLength;
  UINT64 Length;
  BOOLEAN HasBuffer;
  UINT8 Buffer; /* the buffer's first byte */
} VELKOR_BOARD_SMBUS_CALL;

typedef struct {
  EFI_STATUS Status;
  BOOLEAN SetsByte; /* the caller's byte = Byte: a read, or a faulted read that leaves junk */
  UINT8 Byte;
} VELKOR_BOARD_SMBUS_ANSWER;

/** Execute of the SMBus2 PPI: one transaction. The fault list is matched
    first; then a device address other than the controller's (any bit beyond
    the 7-bit address included) is a bus error, as no device answers.
    @retval EFI_SUCCESS            The register was read or written.
    @retval EFI_DEVICE_ERROR       No device at that address.
    @retval EFI_UNSUPPORTED        Not a byte read or write, or with PEC, which the
                                   controller neither sends nor checks.
    @retval EFI_INVALID_PARAMETER  A length other than 1, a command beyond 0xFF, or
                                   no length or buffer (a violation).
    @retval other                  The status of the fault rule that matched. */
VELKOR_BOARD_SMBUS_ANSWER VelkorBoardSmbusExecute(VELKOR_BOARD_STATE *Board, CONST VELKOR_BOARD_SMBUS_CALL *Call,
                                                  CONST VELKOR_BOARD_EVENTS *Events);

/** A service the module has no business calling, named as its table names
    the slot: a violation.
    @retval EFI_NOT_AVAILABLE_YET  Always, where the slot returns a status. */
EFI_STATUS VelkorBoardUnusedService(CONST CHAR8 *Name, CONST VELKOR_BOARD_EVENTS *Events);
