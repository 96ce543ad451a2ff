/** The controller's single-byte registers, reached over SMBus at 0x1F.
    Every transaction of the module passes through ControllerExecute. */
#include "platform/RegisterAccess.h"

/** Runs one byte transaction with the controller, without PEC and with a
    length of 1. The length written back is not looked at. */
static EFI_STATUS ControllerExecute(CONST EFI_PEI_SMBUS2_PPI *Smbus, UINT8 Register,
                                    EFI_SMBUS_OPERATION Operation, UINT8 *Byte) {
  EFI_SMBUS_DEVICE_ADDRESS Address;
  Address.SmbusDeviceAddress = VELKOR_CONTROLLER_ADDRESS;
  Address.Reserved = 0;
  UINTN Length = 1;
  return Smbus->Execute(Smbus, Address, Register, Operation, FALSE, &Length, Byte);
}

EFI_STATUS ControllerReadByte(CONST EFI_PEI_SMBUS2_PPI *Smbus, UINT8 Register, UINT8 *Value) {
  return ControllerExecute(Smbus, Register, EfiSmbusReadByte, Value);
}

EFI_STATUS ControllerWriteByte(CONST EFI_PEI_SMBUS2_PPI *Smbus, UINT8 Register, UINT8 Value) {
  return ControllerExecute(Smbus, Register, EfiSmbusWriteByte, &Value);
}
