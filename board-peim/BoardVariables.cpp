/** The board's read-only variable PPI: the module's calls handed to the
    board core's GetVariable, its answer written back, its events sent. */
#include "board-peim/BoardPpis.h"
#include "board-peim/Events.h"
#include "board/BoardBytes.h"
#include "board/BoardRules.h"

// Counts CHAR16 units up to the terminator, which is left out: L"Boot" gives 4. Name must be
// non-NULL and terminated.
static UINT32 NameLength(CONST CHAR16 *Name) {
  UINT32 Length = 0;
  while (Name[Length] != 0) {
    ++Length;
  }
  return Length;
}

EFI_STATUS EFIAPI BoardGetVariable(CONST EFI_PEI_READ_ONLY_VARIABLE2_PPI *This, CONST CHAR16 *VariableName,
                                   CONST EFI_GUID *VariableGuid, UINT32 *Attributes, UINTN *DataSize, VOID *Data) {
  // Works only while Ppi stays the first member of BOARD_VARIABLE_PPI, because This is then also
  // the wrapper's address.
  CONST BOARD *Board = ((CONST BOARD_VARIABLE_PPI *)This)->Board;
  VELKOR_BOARD_GET_VARIABLE_CALL Call;
  ClearBytes(&Call, sizeof Call);
  Call.Name = VariableName;
  // A NULL name and an empty one both get length 0; Call.Name still tells them apart.
  Call.NameLength = VariableName != NULL ? NameLength(VariableName) : 0;
  Call.Guid = VariableGuid;
  Call.HasAttributes = Attributes != NULL;
  Call.HasDataSize = DataSize != NULL;
  Call.DataSize = DataSize != NULL ? *DataSize : 0;
  Call.HasData = Data != NULL;
  VELKOR_BOARD_EVENTS Events = BoardEventReceivers();
  VELKOR_BOARD_GET_VARIABLE_ANSWER Answer = VelkorBoardGetVariable(&Board->State, &Call, &Events);
  // The length is the stored variable's own, not the caller's *DataSize, so Copied must be set
  // only when Data is present and large enough.
  if (Answer.Copied != NULL) {
    CopyBytes(Data, Answer.Copied->Data, Answer.Copied->DataSize);
  }
  if (Answer.SetsAttributes) {
    *Attributes = Answer.Attributes;
  }
  // Separate from the copy, so a size can go back without data, as a caller asking how large a
  // buffer it needs expects.
  if (Answer.SetsDataSize) {
    *DataSize = (UINTN)Answer.DataSize;
  }
  return Answer.Status;
}

// Enumerates nothing: the name, size and GUID stay as the caller left them, and the board core
// supplies the status.
EFI_STATUS EFIAPI BoardNextVariableName(CONST EFI_PEI_READ_ONLY_VARIABLE2_PPI *This, UINTN *VariableNameSize,
                                        CHAR16 *VariableName, EFI_GUID *VariableGuid) {
  (VOID) This;
  (VOID) VariableNameSize;
  (VOID) VariableName;
  (VOID) VariableGuid;
  VELKOR_BOARD_EVENTS Events = BoardEventReceivers();
  return VelkorBoardUnusedService("NextVariableName", &Events);
}
