/** The board's PPI tables and descriptors, filled in on the stack. */
#include "board-peim/BoardPpis.h"

#include "module/VelkorGuids.h"
#include "platform/PeiTables.h"

VOID PrepareBoardPpis(BOARD *Board) {
  Board->VariablePpi.Ppi.GetVariable = BoardGetVariable;
  Board->VariablePpi.Ppi.NextVariableName = BoardNextVariableName;
  Board->VariablePpi.Board = Board;
  Board->SmbusPpi.Ppi.Execute = BoardSmbusExecute;
  Board->SmbusPpi.Ppi.ArpDevice = BoardSmbusArpDevice;
  Board->SmbusPpi.Ppi.GetArpMap = BoardSmbusGetArpMap;
  Board->SmbusPpi.Ppi.Notify = BoardSmbusNotify;
  Board->SmbusPpi.Ppi.Identifier = VelkorSmbusControllerIdentifier;
  Board->SmbusPpi.Board = Board;

  /* The core only reads the GUIDs; its descriptor type is not const. */
  UINTN Single = EFI_PEI_PPI_DESCRIPTOR_PPI | EFI_PEI_PPI_DESCRIPTOR_TERMINATE_LIST;
  Board->VariableDescriptor = {Single, (EFI_GUID *)&gEfiPeiReadOnlyVariable2PpiGuid, &Board->VariablePpi.Ppi};
  Board->SmbusDescriptor = {Single, (EFI_GUID *)&gEfiPeiSmbus2PpiGuid, &Board->SmbusPpi.Ppi};
  Board->TriggerDescriptor = {Single, (EFI_GUID *)&VelkorTriggerPpiGuid, Board};
}
