/** The read-only variable PPI of the PI specification. */
#pragma once

#include "platform/Base.h"

/* Declares the table of two function pointers through which PEI code reads UEFI variables and
   walks their names, and the GUID by which it is located. */
#define EFI_PEI_READ_ONLY_VARIABLE2_PPI_GUID \
  { 0x2AB86EF5, 0xECB5, 0x4134, { 0xB5, 0x56, 0x38, 0x54, 0xCA, 0x1F, 0xE1, 0xB4 } }

/* Declared ahead of its body because the member signatures take a pointer to it. */
struct EFI_PEI_READ_ONLY_VARIABLE2_PPI;

typedef struct EFI_PEI_READ_ONLY_VARIABLE2_PPI {
  EFI_STATUS(EFIAPI *GetVariable)(CONST EFI_PEI_READ_ONLY_VARIABLE2_PPI *This, CONST CHAR16 *VariableName,
                                  CONST EFI_GUID *VariableGuid, UINT32 *Attributes, UINTN *DataSize,
                                  VOID *Data);
  EFI_STATUS(EFIAPI *NextVariableName)(CONST EFI_PEI_READ_ONLY_VARIABLE2_PPI *This, UINTN *VariableNameSize,
                                       CHAR16 *VariableName, EFI_GUID *VariableGuid);
} EFI_PEI_READ_ONLY_VARIABLE2_PPI;
