/** The PEI services table, PPI and notification descriptors and boot modes,
    laid out as the PI specification defines them so that the same structures
    serve the real PEI core and the host model. */
#pragma once

#include "platform/Base.h"

/* Plain values to compare for equality, not flags to test bit by bit: 0x03 is a mode of its own,
   not 0x01 and 0x02 together. The level policy singles out 0x04 and 0x20 for the defaults path;
   another mode, such as S3 resume (0x11), takes the normal path unless the counter read failed. */
#define BOOT_WITH_FULL_CONFIGURATION 0x00u
#define BOOT_WITH_MINIMAL_CONFIGURATION 0x01u
#define BOOT_ASSUMING_NO_CONFIGURATION_CHANGES 0x02u
#define BOOT_WITH_FULL_CONFIGURATION_PLUS_DIAGNOSTICS 0x03u
#define BOOT_WITH_DEFAULT_SETTINGS 0x04u
#define BOOT_ON_S4_RESUME 0x05u
#define BOOT_ON_S5_RESUME 0x06u
#define BOOT_WITH_MFG_MODE_SETTINGS 0x07u
#define BOOT_ON_S2_RESUME 0x10u
#define BOOT_ON_S3_RESUME 0x11u
#define BOOT_ON_FLASH_UPDATE 0x12u
#define BOOT_IN_RECOVERY_MODE 0x20u

/* These are bits and may be joined: the entry point's descriptor carries 0x20 | 0x80000000 =
   0x80000020. NotifyPpi gets no count, so the terminate bit on the last descriptor is what stops
   the core from reading on past the list. */
#define EFI_PEI_PPI_DESCRIPTOR_PPI 0x00000010u
#define EFI_PEI_PPI_DESCRIPTOR_NOTIFY_CALLBACK 0x00000020u
#define EFI_PEI_PPI_DESCRIPTOR_NOTIFY_DISPATCH 0x00000040u
#define EFI_PEI_PPI_DESCRIPTOR_TERMINATE_LIST 0x80000000u

typedef VOID *EFI_PEI_FILE_HANDLE;
typedef VOID *EFI_PEI_FV_HANDLE;
typedef UINT8 EFI_FV_FILETYPE;
typedef UINT8 EFI_SECTION_TYPE;

/* Declared ahead because the notify function type takes pointers to both, while the descriptor
   itself holds a pointer of that function type. */
struct EFI_PEI_SERVICES;
struct EFI_PEI_NOTIFY_DESCRIPTOR;

typedef struct {
  UINTN Flags;
  EFI_GUID *Guid;
  VOID *Ppi;
} EFI_PEI_PPI_DESCRIPTOR;

/* PeiServices lacks the CONST that the services themselves expect, so a callback has to cast it
   before calling through the table, as VelkorPeiInit does. */
typedef EFI_STATUS(EFIAPI *EFI_PEIM_NOTIFY_ENTRY_POINT)(EFI_PEI_SERVICES **PeiServices,
                                                        EFI_PEI_NOTIFY_DESCRIPTOR *NotifyDescriptor,
                                                        VOID *Ppi);

typedef struct EFI_PEI_NOTIFY_DESCRIPTOR {
  UINTN Flags;
  /* Not CONST, so a constexpr GUID needs a const_cast to be stored here. */
  EFI_GUID *Guid;
  EFI_PEIM_NOTIFY_ENTRY_POINT Notify;
} EFI_PEI_NOTIFY_DESCRIPTOR;

typedef EFI_STATUS(EFIAPI *EFI_PEIM_ENTRY_POINT2)(EFI_PEI_FILE_HANDLE FileHandle,
                                                  CONST EFI_PEI_SERVICES **PeiServices);

/* 8 + 4 * 4 = 24 bytes at either pointer width, so the first service slot starts at offset 24 in
   both builds. */
typedef struct {
  UINT64 Signature;
  UINT32 Revision;
  UINT32 HeaderSize;
  UINT32 CRC32;
  UINT32 Reserved;
} EFI_TABLE_HEADER;

typedef CONST EFI_PEI_SERVICES **PEI_SERVICES_PTR;

/* Slots in PI order. The module calls LocatePpi, NotifyPpi, GetBootMode,
   CreateHob and SetMem; the types of the others only need to keep their
   place and width. */
typedef struct EFI_PEI_SERVICES {
  EFI_TABLE_HEADER Hdr;
  EFI_STATUS(EFIAPI *InstallPpi)(PEI_SERVICES_PTR PeiServices, CONST EFI_PEI_PPI_DESCRIPTOR *PpiList);
  EFI_STATUS(EFIAPI *ReInstallPpi)(PEI_SERVICES_PTR PeiServices, CONST EFI_PEI_PPI_DESCRIPTOR *OldPpi,
                                   CONST EFI_PEI_PPI_DESCRIPTOR *NewPpi);
  /* Instance counts from 0. PpiDescriptor may be NULL when the caller wants only the interface,
     which comes back through Ppi. */
  EFI_STATUS(EFIAPI *LocatePpi)(PEI_SERVICES_PTR PeiServices, CONST EFI_GUID *Guid, UINTN Instance,
                                EFI_PEI_PPI_DESCRIPTOR **PpiDescriptor, VOID **Ppi);
  EFI_STATUS(EFIAPI *NotifyPpi)(PEI_SERVICES_PTR PeiServices, CONST EFI_PEI_NOTIFY_DESCRIPTOR *NotifyList);
  EFI_STATUS(EFIAPI *GetBootMode)(PEI_SERVICES_PTR PeiServices, EFI_BOOT_MODE *BootMode);
  EFI_STATUS(EFIAPI *SetBootMode)(PEI_SERVICES_PTR PeiServices, EFI_BOOT_MODE BootMode);
  EFI_STATUS(EFIAPI *GetHobList)(PEI_SERVICES_PTR PeiServices, VOID **HobList);
  /* Length covers the whole HOB, header included: VelkorHob asks for 72 bytes, of which 24 are the
     GUID HOB header. */
  EFI_STATUS(EFIAPI *CreateHob)(PEI_SERVICES_PTR PeiServices, UINT16 Type, UINT16 Length, VOID **Hob);
  EFI_STATUS(EFIAPI *FfsFindNextVolume)(PEI_SERVICES_PTR PeiServices, UINTN Instance,
                                        EFI_PEI_FV_HANDLE *VolumeHandle);
  EFI_STATUS(EFIAPI *FfsFindNextFile)(PEI_SERVICES_PTR PeiServices, EFI_FV_FILETYPE SearchType,
                                      EFI_PEI_FV_HANDLE VolumeHandle, EFI_PEI_FILE_HANDLE *FileHandle);
  EFI_STATUS(EFIAPI *FfsFindSectionData)(PEI_SERVICES_PTR PeiServices, EFI_SECTION_TYPE SectionType,
                                         EFI_PEI_FILE_HANDLE FileHandle, VOID **SectionData);
  EFI_STATUS(EFIAPI *InstallPeiMemory)(PEI_SERVICES_PTR PeiServices, EFI_PHYSICAL_ADDRESS MemoryBegin,
                                       UINT64 MemoryLength);
  EFI_STATUS(EFIAPI *AllocatePages)(PEI_SERVICES_PTR PeiServices, UINT32 MemoryType, UINTN Pages,
                                    EFI_PHYSICAL_ADDRESS *Memory);
  EFI_STATUS(EFIAPI *AllocatePool)(PEI_SERVICES_PTR PeiServices, UINTN Size, VOID **Buffer);
  VOID(EFIAPI *CopyMem)(VOID *Destination, VOID *Source, UINTN Length);
  /* Size comes before Value, the reverse of memset. Swapped arguments would still compile, and
     clearing 40 bytes to 0 would become filling 0 bytes with 40. */
  VOID(EFIAPI *SetMem)(VOID *Buffer, UINTN Size, UINT8 Value);
  EFI_STATUS(EFIAPI *ReportStatusCode)(PEI_SERVICES_PTR PeiServices, UINT32 Type, UINT32 Value,
                                       UINT32 Instance, CONST EFI_GUID *CallerId, CONST VOID *Data);
  EFI_STATUS(EFIAPI *ResetSystem)(PEI_SERVICES_PTR PeiServices);
  /* Data pointers rather than functions, so PeiSlotKindOf classes this slot and the next as
     PeiSlotPointer. */
  VOID *CpuIo;
  VOID *PciCfg;
  EFI_STATUS(EFIAPI *FfsFindFileByName)(CONST EFI_GUID *FileName, EFI_PEI_FV_HANDLE VolumeHandle,
                                        EFI_PEI_FILE_HANDLE *FileHandle);
  EFI_STATUS(EFIAPI *FfsGetFileInfo)(EFI_PEI_FILE_HANDLE FileHandle, VOID *FileInfo);
  EFI_STATUS(EFIAPI *FfsGetVolumeInfo)(EFI_PEI_FV_HANDLE VolumeHandle, VOID *VolumeInfo);
  EFI_STATUS(EFIAPI *RegisterForShadow)(EFI_PEI_FILE_HANDLE FileHandle);
  EFI_STATUS(EFIAPI *FindSectionData3)(PEI_SERVICES_PTR PeiServices, EFI_SECTION_TYPE SectionType,
                                       UINTN SectionInstance, EFI_PEI_FILE_HANDLE FileHandle,
                                       VOID **SectionData, UINT32 *AuthenticationStatus);
  EFI_STATUS(EFIAPI *FfsGetFileInfo2)(EFI_PEI_FILE_HANDLE FileHandle, VOID *FileInfo);
  VOID(EFIAPI *ResetSystem2)(UINT32 ResetType, EFI_STATUS ResetStatus, UINTN DataSize, VOID *ResetData);
  /* The table ends here, at 24 + 28 * 4 = 136 bytes in the 32-bit build. A slot added or moved
     must change in PEI_SERVICE_SLOTS as well, or the PeiSlotsFill assertion stops the build. */
  EFI_STATUS(EFIAPI *FreePages)(PEI_SERVICES_PTR PeiServices, EFI_PHYSICAL_ADDRESS Memory, UINTN Pages);
} EFI_PEI_SERVICES;
