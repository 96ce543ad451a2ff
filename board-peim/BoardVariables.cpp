/** The board's read-only variable PPI: the scenario's variables under the
    status rules of the board model, each call reported with the fields of
    the model's variable read. */
#include "board-peim/BoardPpis.h"
#include "board-peim/Events.h"
#include "board-peim/WireFields.h"
#include "platform/PeiTables.h"

// BoardGetVariable looks a variable up by GUID and name, picks a status, copies the data on
// success and reports the call. Stored names may be unaligned, so each unit is built from two
// bytes, low one first: 0x41, 0x00 gives 0x41. The caller's name must end exactly where the stored
// one does, so a longer name with the same start does not match.
static BOOLEAN SameName(CONST CHAR16 *Name, CONST BOARD_VARIABLE *Variable) {
  CONST UINT8 *Stored = (CONST UINT8 *)Variable->Name;
  for (UINT32 i = 0; i < Variable->NameLength; ++i) {
    if (Name[i] != (CHAR16)(Stored[2u * i] | Stored[2u * i + 1u] << 8)) {
      return FALSE;
    }
  }
  return Name[Variable->NameLength] == 0;
}

static CONST BOARD_VARIABLE *FindVariable(CONST BOARD *Board, CONST CHAR16 *Name, CONST EFI_GUID *Guid) {
  for (UINT32 i = 0; i < Board->VariableCount; ++i) {
    CONST BOARD_VARIABLE *Variable = &Board->Variables[i];
    if (SameGuid(&Variable->Guid, Guid) && SameName(Name, Variable)) {
      return Variable;
    }
  }
  return NULL;
}

EFI_STATUS EFIAPI BoardGetVariable(CONST EFI_PEI_READ_ONLY_VARIABLE2_PPI *This, CONST CHAR16 *VariableName,
                                   CONST EFI_GUID *VariableGuid, UINT32 *Attributes, UINTN *DataSize, VOID *Data) {
  CONST BOARD *Board = ((CONST BOARD_VARIABLE_PPI *)This)->Board;
  if (VariableName == NULL || VariableGuid == NULL || DataSize == NULL) {
    EventViolation("GetVariable without a name, a GUID or a size");
    return EFI_INVALID_PARAMETER;
  }
  UINTN SizeIn = *DataSize;
  UINTN SizeOut = SizeIn;
  EFI_STATUS Status = EFI_NOT_FOUND;
  CONST BOARD_VARIABLE *Variable = FindVariable(Board, VariableName, VariableGuid);
  // The order of these cases decides the status: a variable marked as failing gives its own status
  // even when the buffer is too small.
  if (Variable != NULL && Variable->Fails) {
    Status = Variable->Status;
  } else if (Variable != NULL && SizeIn < Variable->DataSize) {
    // Tested before the null buffer, so a size query works: size 0 with null Data on a 4-byte
    // variable returns this status and size 4.
    Status = EFI_BUFFER_TOO_SMALL;
    SizeOut = Variable->DataSize;
  } else if (Variable != NULL && Data == NULL && Variable->DataSize != 0) {
    // An empty variable accepts a null buffer, since the copy loop then never runs.
    Status = EFI_INVALID_PARAMETER;
  } else if (Variable != NULL) {
    Status = EFI_SUCCESS;
    SizeOut = Variable->DataSize;
    for (UINT32 i = 0; i < Variable->DataSize; ++i) {
      ((UINT8 *)Data)[i] = Variable->Data[i];
    }
    if (Attributes != NULL) {
      *Attributes = VELKOR_BOARD_VARIABLE_ATTRIBUTES;
    }
  }

  EventVariableRead(VariableName, VariableGuid, SizeIn, SizeOut, Status);
  // On other statuses the caller's size stays as it was.
  if (Status == EFI_SUCCESS || Status == EFI_BUFFER_TOO_SMALL) {
    *DataSize = SizeOut;
  }
  return Status;
}

EFI_STATUS EFIAPI BoardNextVariableName(CONST EFI_PEI_READ_ONLY_VARIABLE2_PPI *This, UINTN *VariableNameSize,
                                        CHAR16 *VariableName, EFI_GUID *VariableGuid) {
  (VOID) This;
  (VOID) VariableNameSize;
  (VOID) VariableName;
  (VOID) VariableGuid;
  EventViolation("call of unused service NextVariableName");
  return EFI_NOT_AVAILABLE_YET;
}
