/** The board's SMBus2 PPI: the module's transactions handed to the board
    core's Execute, its answer written back, its events sent. */
#include "board-peim/BoardPpis.h"
#include "board-peim/Events.h"
#include "board/BoardBytes.h"
#include "board/BoardRules.h"

// Flattens the caller's arguments into Call by value, so the board core gets no caller pointer and
// the write to Buffer happens here. *Length is read but never written back.
EFI_STATUS EFIAPI BoardSmbusExecute(CONST EFI_PEI_SMBUS2_PPI *This, EFI_SMBUS_DEVICE_ADDRESS SlaveAddress,
                                    EFI_SMBUS_DEVICE_COMMAND Command, EFI_SMBUS_OPERATION Operation, BOOLEAN PecCheck,
                                    UINTN *Length, VOID *Buffer) {
  // The cast holds because Ppi is the first member of BOARD_SMBUS_PPI, so the address of the table
  // is also that of the wrapper carrying Board.
  BOARD *Board = ((CONST BOARD_SMBUS_PPI *)This)->Board;
  VELKOR_BOARD_SMBUS_CALL Call;
  ClearBytes(&Call, sizeof Call);
  // Rebuilds the whole address value: the 7-bit address stays in bits 0 to 6 and Reserved goes
  // above it, so 0x50 with Reserved 1 gives 0xD0.
  Call.Address = SlaveAddress.SmbusDeviceAddress | (UINT64)SlaveAddress.Reserved << 7;
  Call.Command = Command;
  Call.Operation = (UINT32)Operation;
  Call.Pec = PecCheck != 0;
  Call.HasLength = Length != NULL;
  Call.Length = Length != NULL ? *Length : 0;
  Call.HasBuffer = Buffer != NULL;
  // One byte is read whatever the operation, so a non-NULL Buffer must be readable even for a
  // read. HasBuffer tells a missing buffer from a byte of 0.
  Call.Buffer = Buffer != NULL ? *(CONST UINT8 *)Buffer : 0;
  VELKOR_BOARD_EVENTS Events = BoardEventReceivers();
  VELKOR_BOARD_SMBUS_ANSWER Answer = VelkorBoardSmbusExecute(&Board->State, &Call, &Events);
  // Decided by SetsByte and not by Status, since a failed read may leave junk in the byte. There
  // is no NULL test here: SetsByte must imply HasBuffer.
  if (Answer.SetsByte) {
    *(UINT8 *)Buffer = Answer.Byte;
  }
  return Answer.Status;
}

// Ignores its arguments and leaves the outputs untouched; the status comes from the board core,
// which is given the service's name.
EFI_STATUS EFIAPI BoardSmbusArpDevice(CONST EFI_PEI_SMBUS2_PPI *This, BOOLEAN ArpAll, VOID *SmbusUdid,
                                      EFI_SMBUS_DEVICE_ADDRESS *SlaveAddress) {
  (VOID) This;
  (VOID) ArpAll;
  (VOID) SmbusUdid;
  (VOID) SlaveAddress;
  VELKOR_BOARD_EVENTS Events = BoardEventReceivers();
  return VelkorBoardUnusedService("ArpDevice", &Events);
}

EFI_STATUS EFIAPI BoardSmbusGetArpMap(CONST EFI_PEI_SMBUS2_PPI *This, UINTN *Length, VOID **SmbusDeviceMap) {
  (VOID) This;
  (VOID) Length;
  (VOID) SmbusDeviceMap;
  VELKOR_BOARD_EVENTS Events = BoardEventReceivers();
  return VelkorBoardUnusedService("GetArpMap", &Events);
}

EFI_STATUS EFIAPI BoardSmbusNotify(CONST EFI_PEI_SMBUS2_PPI *This, EFI_SMBUS_DEVICE_ADDRESS SlaveAddress, UINTN Data,
                                   EFI_PEI_SMBUS_NOTIFY2_FUNCTION NotifyFunction) {
  (VOID) This;
  (VOID) SlaveAddress;
  (VOID) Data;
  (VOID) NotifyFunction;
  VELKOR_BOARD_EVENTS Events = BoardEventReceivers();
  return VelkorBoardUnusedService("Notify", &Events);
}
