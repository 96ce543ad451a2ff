/** The variable store behind GetVariable: UTF-16 names under vendor GUIDs,
    with the status rules of GetVariable. */
#include "board/BoardBytes.h"
#include "board/BoardRules.h"
#include "platform/PeiTables.h"

static BOOLEAN SameName(CONST VELKOR_BOARD_GET_VARIABLE_CALL *Call, CONST VELKOR_BOARD_VARIABLE *Variable) {
  if (Call->NameLength != Variable->NameLength) {
    return FALSE;
  }
  for (UINT32 i = 0; i < Variable->NameLength; ++i) {
    if (Call->Name[i] != (CHAR16)(Variable->Name[2u * i] | Variable->Name[2u * i + 1u] << 8)) {
      return FALSE;
    }
  }
  return TRUE;
}

static CONST VELKOR_BOARD_VARIABLE *FindVariable(CONST VELKOR_BOARD_STATE *Board,
                                                 CONST VELKOR_BOARD_GET_VARIABLE_CALL *Call) {
  for (UINT32 i = 0; i < Board->VariableCount; ++i) {
    CONST VELKOR_BOARD_VARIABLE *Variable = &Board->Variables[i];
    if (SameGuid(&Variable->Guid, Call->Guid) && SameName(Call, Variable)) {
      return Variable;
    }
  }
  return NULL;
}

VELKOR_BOARD_GET_VARIABLE_ANSWER VelkorBoardGetVariable(CONST VELKOR_BOARD_STATE *Board,
                                                        CONST VELKOR_BOARD_GET_VARIABLE_CALL *Call,
                                                        CONST VELKOR_BOARD_EVENTS *Events) {
  VELKOR_BOARD_GET_VARIABLE_ANSWER Answer;
  ClearBytes(&Answer, sizeof Answer);
  if (Call->Name == NULL || Call->Guid == NULL || !Call->HasDataSize) {
    Events->Violation(Events->Context, "GetVariable without a name, a GUID or a size");
    Answer.Status = EFI_INVALID_PARAMETER;
    return Answer;
  }
  UINT64 SizeOut = Call->DataSize;
  CONST VELKOR_BOARD_VARIABLE *Variable = FindVariable(Board, Call);
  if (Variable == NULL) {
    Answer.Status = EFI_NOT_FOUND;
  } else if (Variable->Fails) {
    Answer.Status = Variable->Status;
  } else if (Call->DataSize < Variable->DataSize) {
    Answer.Status = EFI_BUFFER_TOO_SMALL;
    SizeOut = Variable->DataSize;
  } else if (!Call->HasData && Variable->DataSize != 0) {
    Answer.Status = EFI_INVALID_PARAMETER;
  } else {
    Answer.Status = EFI_SUCCESS;
    SizeOut = Variable->DataSize;
    Answer.Copied = Variable;
    Answer.SetsAttributes = Call->HasAttributes;
    Answer.Attributes = VELKOR_BOARD_VARIABLE_ATTRIBUTES;
  }
  Answer.SetsDataSize = Answer.Status == EFI_SUCCESS || Answer.Status == EFI_BUFFER_TOO_SMALL;
  Answer.DataSize = SizeOut;

  VELKOR_BOARD_VARIABLE_READ Read = {Call->Name, Call->NameLength, Call->Guid, Call->DataSize, SizeOut, Answer.Status};
  Events->VariableRead(Events->Context, &Read);
  return Answer;
}
