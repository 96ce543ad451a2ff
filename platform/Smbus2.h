/** The SMBus2 PPI of the PI specification. */
#pragma once

#include "platform/Base.h"

/* Declares the table of function pointers through which PEI code runs SMBus transactions: a caller
   locates it by its GUID, then hands Execute a device address, a command and one operation, with
   the data passing through Buffer. */
#define EFI_PEI_SMBUS2_PPI_GUID \
  { 0x9CA93627, 0xB65B, 0x4324, { 0xA2, 0x02, 0xC0, 0xB4, 0x61, 0x76, 0x45, 0x43 } }

typedef struct {
  /* The 7-bit address without the read/write bit: 0x1F is stored as 0x1F, not shifted to 0x3E. */
  UINTN SmbusDeviceAddress : 7;
  UINTN Reserved : sizeof(UINTN) * 8 - 7;
} EFI_SMBUS_DEVICE_ADDRESS;

typedef UINTN EFI_SMBUS_DEVICE_COMMAND;

/* Values count up from 0, so EfiSmbusReadByte is 4 and EfiSmbusWriteByte is 5; an entry put in the
   middle would renumber those after it. */
typedef enum {
  EfiSmbusQuickRead,
  EfiSmbusQuickWrite,
  EfiSmbusReceiveByte,
  EfiSmbusSendByte,
  EfiSmbusReadByte,
  EfiSmbusWriteByte,
  EfiSmbusReadWord,
  EfiSmbusWriteWord,
  EfiSmbusReadBlock,
  EfiSmbusWriteBlock,
  EfiSmbusProcessCall,
  EfiSmbusBWBRProcessCall
} EFI_SMBUS_OPERATION;

struct EFI_PEI_SMBUS2_PPI;

typedef EFI_STATUS(EFIAPI *EFI_PEI_SMBUS_NOTIFY2_FUNCTION)(CONST EFI_PEI_SMBUS2_PPI *SmbusPpi,
                                                           EFI_SMBUS_DEVICE_ADDRESS SlaveAddress, UINTN Data);

typedef struct EFI_PEI_SMBUS2_PPI {
  EFI_STATUS(EFIAPI *Execute)(CONST EFI_PEI_SMBUS2_PPI *This, EFI_SMBUS_DEVICE_ADDRESS SlaveAddress,
                              EFI_SMBUS_DEVICE_COMMAND Command, EFI_SMBUS_OPERATION Operation,
                              BOOLEAN PecCheck, UINTN *Length, VOID *Buffer);
  EFI_STATUS(EFIAPI *ArpDevice)(CONST EFI_PEI_SMBUS2_PPI *This, BOOLEAN ArpAll, VOID *SmbusUdid,
                                EFI_SMBUS_DEVICE_ADDRESS *SlaveAddress);
  EFI_STATUS(EFIAPI *GetArpMap)(CONST EFI_PEI_SMBUS2_PPI *This, UINTN *Length, VOID **SmbusDeviceMap);
  EFI_STATUS(EFIAPI *Notify)(CONST EFI_PEI_SMBUS2_PPI *This, EFI_SMBUS_DEVICE_ADDRESS SlaveAddress, UINTN Data,
                             EFI_PEI_SMBUS_NOTIFY2_FUNCTION NotifyFunction);
  EFI_GUID Identifier;
} EFI_PEI_SMBUS2_PPI;
