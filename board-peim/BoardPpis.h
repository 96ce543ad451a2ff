/** The services behind the two PPIs the companion installs: the variable
    store and the SMBus with the controller at 0x1F. */
#pragma once

#include "board-peim/Board.h"

/* These functions fill the two PPI tables in PrepareBoardPpis, so their signatures must keep
   matching the table types. BoardGetVariable and BoardSmbusExecute do the work; the other four
   report a violation and return EFI_NOT_AVAILABLE_YET. */
EFI_STATUS EFIAPI BoardGetVariable(CONST EFI_PEI_READ_ONLY_VARIABLE2_PPI *This, CONST CHAR16 *VariableName,
                                   CONST EFI_GUID *VariableGuid, UINT32 *Attributes, UINTN *DataSize, VOID *Data);
EFI_STATUS EFIAPI BoardNextVariableName(CONST EFI_PEI_READ_ONLY_VARIABLE2_PPI *This, UINTN *VariableNameSize,
                                        CHAR16 *VariableName, EFI_GUID *VariableGuid);

/* This must point at the Ppi inside a BOARD_SMBUS_PPI, because the board is reached by casting it
   back; a copy of the bare table would not do. */
EFI_STATUS EFIAPI BoardSmbusExecute(CONST EFI_PEI_SMBUS2_PPI *This, EFI_SMBUS_DEVICE_ADDRESS SlaveAddress,
                                    EFI_SMBUS_DEVICE_COMMAND Command, EFI_SMBUS_OPERATION Operation, BOOLEAN PecCheck,
                                    UINTN *Length, VOID *Buffer);
EFI_STATUS EFIAPI BoardSmbusArpDevice(CONST EFI_PEI_SMBUS2_PPI *This, BOOLEAN ArpAll, VOID *SmbusUdid,
                                      EFI_SMBUS_DEVICE_ADDRESS *SlaveAddress);
EFI_STATUS EFIAPI BoardSmbusGetArpMap(CONST EFI_PEI_SMBUS2_PPI *This, UINTN *Length, VOID **SmbusDeviceMap);
EFI_STATUS EFIAPI BoardSmbusNotify(CONST EFI_PEI_SMBUS2_PPI *This, EFI_SMBUS_DEVICE_ADDRESS SlaveAddress, UINTN Data,
                                   EFI_PEI_SMBUS_NOTIFY2_FUNCTION NotifyFunction);
