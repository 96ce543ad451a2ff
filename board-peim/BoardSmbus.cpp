/** The board's SMBus2 PPI: the controller at 0x1F as a 256-byte register
    file, the scenario's faults matched per transaction as the board model
    matches them, each transaction reported in the model's trace form. */
#include "debug/FormatString.h"
#include "board-peim/BoardPpis.h"
#include "board-peim/Console.h"
#include "platform/RegisterAccess.h"

static CONST CHAR8 *CONST mOperationNames[] = {"quick-read", "quick-write", "receive",   "send",
                                               "read ",      "write",       "read-word", "write-word",
                                               "read-block", "write-block", "call",      "block-call"};

static CONST BOARD_SMBUS_FAULT *FaultFor(CONST BOARD *Board, UINT32 Ordinal, UINT32 Operation, UINTN Command) {
  for (UINT32 i = 0; i < Board->FaultCount; ++i) {
    CONST BOARD_SMBUS_FAULT *Fault = &Board->Faults[i];
    BOOLEAN Matches = !(Fault->Operation == VELKOR_WIRE_FAULT_OP_READ && Operation != EfiSmbusReadByte) &&
                      !(Fault->Operation == VELKOR_WIRE_FAULT_OP_WRITE && Operation != EfiSmbusWriteByte) &&
                      !(Fault->HasCommand && Fault->Command != Command) &&
                      !(Fault->HasTransaction && Fault->Transaction != Ordinal);
    if (Matches) {
      return Fault;
    }
  }
  return NULL;
}

/** One transaction on the modelled bus. *Byte is what the caller's byte
    holds afterwards when the transaction is a successful read, or when
    *LeftJunk is set: a faulted read that leaves junk behind. */
static EFI_STATUS Transact(BOARD *Board, UINTN Address, UINTN Command, UINT32 Operation, BOOLEAN Pec, UINTN Length,
                           UINT8 *Byte, BOOLEAN *LeftJunk) {
  UINT32 Ordinal = Board->Transactions++;
  if (CONST BOARD_SMBUS_FAULT *Fault = FaultFor(Board, Ordinal, Operation, Command)) {
    if (Fault->HasJunk && Operation == EfiSmbusReadByte) {
      *Byte = Fault->Junk;
      *LeftJunk = TRUE;
    }
    return Fault->Status;
  }
  if (Address != VELKOR_CONTROLLER_ADDRESS) {
    return EFI_DEVICE_ERROR;
  }
  if (Operation != EfiSmbusReadByte && Operation != EfiSmbusWriteByte) {
    return EFI_UNSUPPORTED;
  }
  if (Pec) {
    return EFI_UNSUPPORTED;
  }
  if (Length != 1 || Command > 0xFF) {
    return EFI_INVALID_PARAMETER;
  }
  if (Operation == EfiSmbusReadByte) {
    *Byte = Board->Registers[Command];
  } else {
    Board->Registers[Command] = *Byte;
  }
  return EFI_SUCCESS;
}

/** The transaction's line, as the board model renders it. */
static VOID ReportTransaction(UINTN Address, UINTN Command, UINT32 Operation, BOOLEAN Pec, UINTN Length, UINT8 Value,
                              EFI_STATUS Status, BOOLEAN LeftJunk) {
  CHAR8 Head[64];
  CHAR8 Extra[32];
  CHAR8 StatusName[STATUS_TEXT_SIZE];
  CONST CHAR8 *Name =
      Operation < sizeof mOperationNames / sizeof mOperationNames[0] ? mOperationNames[Operation] : "op?";
  FormatString(Head, sizeof Head, "smbus %a a=%02x c=%02x", Name, Address, Command);
  Extra[0] = 0;
  if (Length != 1) {
    FormatString(Extra, sizeof Extra, " len=%d", Length);
  }
  CONST CHAR8 *StatusShown = StatusText(Status, StatusName);
  if (Operation == EfiSmbusWriteByte) {
    ConsoleLine("%a%a%a <- 0x%02x %a", Head, Pec ? " pec" : "", Extra, Value, StatusShown);
  } else if (EFI_ERROR(Status) && LeftJunk) {
    ConsoleLine("%a%a%a -> %a, junk 0x%02x", Head, Pec ? " pec" : "", Extra, StatusShown, Value);
  } else if (EFI_ERROR(Status)) {
    ConsoleLine("%a%a%a -> %a", Head, Pec ? " pec" : "", Extra, StatusShown);
  } else {
    ConsoleLine("%a%a%a -> 0x%02x %a", Head, Pec ? " pec" : "", Extra, Value, StatusShown);
  }
}

EFI_STATUS EFIAPI BoardSmbusExecute(CONST EFI_PEI_SMBUS2_PPI *This, EFI_SMBUS_DEVICE_ADDRESS SlaveAddress,
                                    EFI_SMBUS_DEVICE_COMMAND Command, EFI_SMBUS_OPERATION Operation, BOOLEAN PecCheck,
                                    UINTN *Length, VOID *Buffer) {
  BOARD *Board = ((CONST BOARD_SMBUS_PPI *)This)->Board;
  if (Length == NULL || Buffer == NULL) {
    ConsoleLine("VIOLATION SMBus Execute without a length or a buffer");
    return EFI_INVALID_PARAMETER;
  }
  UINTN Address = SlaveAddress.SmbusDeviceAddress | (UINTN)SlaveAddress.Reserved << 7;
  UINT32 Op = (UINT32)Operation;
  if (Op != EfiSmbusReadByte && Op != EfiSmbusWriteByte) {
    ConsoleLine("VIOLATION SMBus operation %d is neither read-byte nor write-byte", Op);
  }
  UINT8 *Byte = (UINT8 *)Buffer;
  UINT8 Value = *Byte;
  BOOLEAN LeftJunk = FALSE;
  EFI_STATUS Status = Transact(Board, Address, Command, Op, PecCheck != 0, *Length, &Value, &LeftJunk);
  if ((!EFI_ERROR(Status) && Op == EfiSmbusReadByte) || LeftJunk) {
    *Byte = Value;
  }
  ReportTransaction(Address, Command, Op, PecCheck != 0, *Length, Op == EfiSmbusWriteByte ? *Byte : Value, Status,
                    LeftJunk);
  return Status;
}

EFI_STATUS EFIAPI BoardSmbusArpDevice(CONST EFI_PEI_SMBUS2_PPI *This, BOOLEAN ArpAll, VOID *SmbusUdid,
                                      EFI_SMBUS_DEVICE_ADDRESS *SlaveAddress) {
  (VOID) This;
  (VOID) ArpAll;
  (VOID) SmbusUdid;
  (VOID) SlaveAddress;
  ConsoleLine("VIOLATION call of unused service ArpDevice");
  return EFI_NOT_AVAILABLE_YET;
}

EFI_STATUS EFIAPI BoardSmbusGetArpMap(CONST EFI_PEI_SMBUS2_PPI *This, UINTN *Length, VOID **SmbusDeviceMap) {
  (VOID) This;
  (VOID) Length;
  (VOID) SmbusDeviceMap;
  ConsoleLine("VIOLATION call of unused service GetArpMap");
  return EFI_NOT_AVAILABLE_YET;
}

EFI_STATUS EFIAPI BoardSmbusNotify(CONST EFI_PEI_SMBUS2_PPI *This, EFI_SMBUS_DEVICE_ADDRESS SlaveAddress, UINTN Data,
                                   EFI_PEI_SMBUS_NOTIFY2_FUNCTION NotifyFunction) {
  (VOID) This;
  (VOID) SlaveAddress;
  (VOID) Data;
  (VOID) NotifyFunction;
  ConsoleLine("VIOLATION call of unused service Notify");
  return EFI_NOT_AVAILABLE_YET;
}
