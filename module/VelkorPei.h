/** The PEIM's two entry points and the layout of what it leaves behind. */
#pragma once

#include "platform/Hob.h"
#include "platform/PeiServices.h"

#define VELKOR_CMOS 0xCFu
#define VELKOR_DEFAULTS_CMOS 0xEEu
#define VELKOR_DEFAULTS_CMOS_VALUE 0x90u
#define VELKOR_DEFAULT_LEVEL 0x7Fu

/** VelkorHob: a GUID HOB named VelkorHobGuid. Its data bytes are numbered
    from the end of the GUID HOB header, as later firmware reads them: bytes
    0 to 39 are zeroed, byte 40 holds the level, bytes 41 to 47 are left as
    CreateHob made them. */
typedef struct {
  EFI_HOB_GUID_TYPE Header;
  UINT8 Zeroed[40];
  UINT8 Level;
  UINT8 Reserved[7];
} VelkorHob;

static_assert(sizeof(VelkorHob) == 72, "VelkorHob is 72 bytes");
static_assert(__builtin_offsetof(VelkorHob, Level) - sizeof(EFI_HOB_GUID_TYPE) == 40, "the level is data byte 40");

#define VELKOR_SETUP_SIZE 1452u
#define VELKOR_COUNTER_SIZE 4u

/** Registers the notification for the trigger PPI.
    @return the status of NotifyPpi, unchanged. */
extern "C" EFI_STATUS EFIAPI _ModuleEntryPoint(EFI_PEI_FILE_HANDLE FileHandle,
                                               CONST EFI_PEI_SERVICES **PeiServices);

/** Decides the level for this boot and publishes it.
    @retval EFI_SUCCESS  The normal path ran to its end.
    @retval other        On the defaults path, the status of the register 0x11
                         read; on an early end, the failing status. */
EFI_STATUS EFIAPI VelkorPeiInit(EFI_PEI_SERVICES **PeiServices, EFI_PEI_NOTIFY_DESCRIPTOR *NotifyDescriptor,
                                VOID *Ppi);
