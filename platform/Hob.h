/** Hand-off block headers, as the PI specification lays them out. */
#pragma once

#include "platform/Base.h"

#define EFI_HOB_TYPE_HANDOFF 0x0001u
#define EFI_HOB_TYPE_MEMORY_ALLOCATION 0x0002u
#define EFI_HOB_TYPE_GUID_EXTENSION 0x0004u
#define EFI_HOB_TYPE_END_OF_HOB_LIST 0xFFFFu

typedef struct {
  UINT16 HobType;
  UINT16 HobLength;
  UINT32 Reserved;
} EFI_HOB_GENERIC_HEADER;

typedef struct {
  EFI_HOB_GENERIC_HEADER Header;
  EFI_GUID Name;
} EFI_HOB_GUID_TYPE;

/* The memory type of pages a PEI core allocates for the code it shadows. */
#define EfiBootServicesCode 3u

/* A memory allocation HOB: its header, then what the pages were taken for. */
#pragma pack(push, 1)
typedef struct {
  EFI_HOB_GENERIC_HEADER Header;
  EFI_GUID Name;
  EFI_PHYSICAL_ADDRESS MemoryBaseAddress;
  UINT64 MemoryLength;
  UINT32 MemoryType;
  UINT8 Reserved[4];
} EFI_HOB_MEMORY_ALLOCATION;
#pragma pack(pop)

static_assert(sizeof(EFI_HOB_MEMORY_ALLOCATION) == 48, "EFI_HOB_MEMORY_ALLOCATION is 48 bytes");
static_assert(__builtin_offsetof(EFI_HOB_MEMORY_ALLOCATION, MemoryBaseAddress) == 24, "MemoryBaseAddress at 24");
static_assert(__builtin_offsetof(EFI_HOB_MEMORY_ALLOCATION, MemoryType) == 40, "MemoryType at 40");
