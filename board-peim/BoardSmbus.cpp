/** The board's SMBus2 PPI: the controller at 0x1F as a 256-byte register
    file, the scenario's faults matched per transaction as the board model
    matches them, each transaction reported with the model's trace fields. */
#include "board-peim/BoardPpis.h"
#include "board-peim/Events.h"
#include "board-peim/WireFields.h"
#include "platform/RegisterAccess.h"

// BoardSmbusExecute finds its board through This, hands a local copy of the caller's byte to
// Transact, and reports the outcome as one event. Transact numbers the transaction and asks
// FaultFor before it applies the controller's own rules. The first matching fault in scenario
// order wins, and a condition that is not flagged matches anything: a read fault flagged only for
// command 0x10 hits each read of 0x10 that no earlier fault claims.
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

/** One transaction on the modelled bus. *Gave is set when it hands a byte
    back in *Byte: a register read, or a faulted read that leaves junk. */
static EFI_STATUS Transact(BOARD *Board, UINTN Address, UINTN Command, UINT32 Operation, BOOLEAN Pec, UINTN Length,
                           UINT8 *Byte, BOOLEAN *Gave) {
  // Ordinals start at 0 and advance before any check, so refused transactions use one up too: a
  // fault for transaction 2 can hit only the third.
  UINT32 Ordinal = Board->Transactions++;
  // Faults come before the address check, so they also apply to transactions for other addresses.
  if (CONST BOARD_SMBUS_FAULT *Fault = FaultFor(Board, Ordinal, Operation, Command)) {
    if (Fault->HasJunk && Operation == EfiSmbusReadByte) {
      *Byte = Fault->Junk;
      *Gave = TRUE;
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
  // The command bound keeps the index inside the 256 registers. A request with Pec set has already
  // been refused, whatever its length.
  if (Length != 1 || Command > 0xFF) {
    return EFI_INVALID_PARAMETER;
  }
  if (Operation == EfiSmbusReadByte) {
    *Byte = Board->Registers[Command];
    *Gave = TRUE;
  } else {
    Board->Registers[Command] = *Byte;
  }
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI BoardSmbusExecute(CONST EFI_PEI_SMBUS2_PPI *This, EFI_SMBUS_DEVICE_ADDRESS SlaveAddress,
                                    EFI_SMBUS_DEVICE_COMMAND Command, EFI_SMBUS_OPERATION Operation, BOOLEAN PecCheck,
                                    UINTN *Length, VOID *Buffer) {
  // The cast relies on Ppi being the first member of BOARD_SMBUS_PPI.
  BOARD *Board = ((CONST BOARD_SMBUS_PPI *)This)->Board;
  // Returning here skips Transact, so the call uses no ordinal and leaves no SMBus record.
  if (Length == NULL || Buffer == NULL) {
    EventViolation("SMBus Execute without a length or a buffer");
    return EFI_INVALID_PARAMETER;
  }
  // The reserved bit lands above the seven address bits, so 0x1F with it set becomes 0x9F and no
  // longer matches the controller.
  UINTN Address = SlaveAddress.SmbusDeviceAddress | (UINTN)SlaveAddress.Reserved << 7;
  UINT32 Op = (UINT32)Operation;
  // The violation is only reported; the transaction still runs, counts and is recorded.
  if (Op != EfiSmbusReadByte && Op != EfiSmbusWriteByte) {
    EventViolation("SMBus operation %d is neither read-byte nor write-byte", Op);
  }
  UINT8 *Caller = (UINT8 *)Buffer;
  // Working on a copy leaves the caller's byte untouched unless Gave is set.
  UINT8 Byte = *Caller;
  BOOLEAN Gave = FALSE;
  EFI_STATUS Status = Transact(Board, Address, Command, Op, PecCheck != 0, *Length, &Byte, &Gave);
  if (Gave) {
    *Caller = Byte;
  }
  /* As the model shows it: the byte written, the byte read on success, and
     what a failed read left behind as junk. */
  VELKOR_EVENT_SMBUS_RECORD Record;
  // Clearing first makes Value, HasJunk and Junk read 0 wherever no branch below sets them.
  ClearBytes(&Record, sizeof Record);
  Record.Address = Address;
  Record.Command = Command;
  Record.Length = *Length;
  Record.Operation = Op;
  Record.Status = Status;
  Record.Pec = PecCheck != 0 ? 1u : 0u;
  // Transact sets Gave only for reads, so after a write *Caller still holds the byte that was
  // sent.
  if (Op == EfiSmbusWriteByte) {
    Record.Value = *Caller;
  } else if (Gave && !EFI_ERROR(Status)) {
    Record.Value = Byte;
  }
  if (Gave && EFI_ERROR(Status)) {
    Record.HasJunk = 1u;
    Record.Junk = Byte;
  }
  EventSmbus(&Record);
  return Status;
}

EFI_STATUS EFIAPI BoardSmbusArpDevice(CONST EFI_PEI_SMBUS2_PPI *This, BOOLEAN ArpAll, VOID *SmbusUdid,
                                      EFI_SMBUS_DEVICE_ADDRESS *SlaveAddress) {
  (VOID) This;
  (VOID) ArpAll;
  (VOID) SmbusUdid;
  (VOID) SlaveAddress;
  EventViolation("call of unused service ArpDevice");
  return EFI_NOT_AVAILABLE_YET;
}

EFI_STATUS EFIAPI BoardSmbusGetArpMap(CONST EFI_PEI_SMBUS2_PPI *This, UINTN *Length, VOID **SmbusDeviceMap) {
  (VOID) This;
  (VOID) Length;
  (VOID) SmbusDeviceMap;
  EventViolation("call of unused service GetArpMap");
  return EFI_NOT_AVAILABLE_YET;
}

EFI_STATUS EFIAPI BoardSmbusNotify(CONST EFI_PEI_SMBUS2_PPI *This, EFI_SMBUS_DEVICE_ADDRESS SlaveAddress, UINTN Data,
                                   EFI_PEI_SMBUS_NOTIFY2_FUNCTION NotifyFunction) {
  (VOID) This;
  (VOID) SlaveAddress;
  (VOID) Data;
  (VOID) NotifyFunction;
  EventViolation("call of unused service Notify");
  return EFI_NOT_AVAILABLE_YET;
}
