/** Hand-off block headers, as the PI specification lays them out. */
#pragma once

#include "platform/Base.h"

#define EFI_HOB_TYPE_HANDOFF 0x0001u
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
