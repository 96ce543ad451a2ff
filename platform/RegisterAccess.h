/** Byte access to the controller's registers over SMBus and to CMOS over
    I/O ports: the only routes by which the policy touches hardware. */
#pragma once

#include "platform/Smbus2.h"

#define VELKOR_CONTROLLER_ADDRESS 0x1Fu

/* The controller's registers that the policy touches: the level's two
   nibbles, the register whose bit 4 follows the gate, and the register
   whose bit 4 is cleared. */
#define VELKOR_REGISTER_LEVEL_LOW 0x00u
#define VELKOR_REGISTER_LEVEL_HIGH 0x10u
#define VELKOR_REGISTER_GATE_FOLLOWER 0x11u
#define VELKOR_REGISTER_CLEARED 0x13u

/* CMOS behind two index/data port pairs, the data port following its index
   port: the lower bank below index 0x80, the upper bank from there; and
   the port whose writes let a CMOS access settle. */
#define CMOS_LOWER_INDEX_PORT 0x70u
#define CMOS_UPPER_INDEX_PORT 0x72u
#define CMOS_UPPER_BANK_START 0x80u
#define IO_DELAY_PORT 0xEBu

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
