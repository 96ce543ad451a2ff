/** Byte access to the controller's registers over SMBus and to CMOS over
    I/O ports: the only routes by which the policy touches hardware. */
#pragma once

#include "platform/Smbus2.h"

#define VELKOR_CONTROLLER_ADDRESS 0x1Fu

/** Reads one register of the controller in one SMBus read-byte transaction.
    The caller must not use *Value after an error.
    @retval EFI_SUCCESS  *Value holds the register.
    @retval other        The status of the bus transaction, unchanged. */
EFI_STATUS ControllerReadByte(CONST EFI_PEI_SMBUS2_PPI *Smbus, UINT8 Register, UINT8 *Value);

/** Writes one register of the controller in one SMBus write-byte transaction.
    @retval EFI_SUCCESS  The controller took the byte.
    @retval other        The status of the bus transaction, unchanged. */
EFI_STATUS ControllerWriteByte(CONST EFI_PEI_SMBUS2_PPI *Smbus, UINT8 Register, UINT8 Value);

/** Reads one CMOS byte through the upper-bank ports 0x72/0x73. */
UINT8 CmosReadByte(UINT8 Index);

/** Writes one CMOS byte: ports 0x70/0x71 below index 0x80, 0x72/0x73 above. */
VOID CmosWriteByte(UINT8 Index, UINT8 Value);

/** Lets a CMOS port access settle: 30 writes of 0xFF to the delay port. */
VOID IoSettleDelay(VOID);
