/** The PEIM's two entry points and the layout of what it leaves behind. */
#pragma once

#include "platform/PeiServices.h"

#define VELKOR_CMOS 0xCFu
#define VELKOR_DEFAULTS_CMOS 0xEEu
#define VELKOR_DEFAULTS_CMOS_VALUE 0x90u
#define VELKOR_DEFAULT_LEVEL 0x7Fu

#define VELKOR_HOB_LENGTH 72u
#define VELKOR_HOB_ZEROED_OFFSET 24u
#define VELKOR_HOB_ZEROED_SIZE 40u
#define VELKOR_HOB_LEVEL_OFFSET 64u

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
