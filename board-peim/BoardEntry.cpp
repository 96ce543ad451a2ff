/** The companion board PEIM. Dispatched after VelkorPei, it reads the
    scenario from fw_cfg, puts the scenario's variable and SMBus PPIs in
    place (replacing the firmware's variable PPI where there is one), sets
    the boot mode, installs the trigger PPI once per delivery, so that
    VelkorPei's notification runs inside each installation, then reports
    the HOBs and registers and ends the machine. Its report is a stream of
    event records (board-peim/Events.h). Everything lives in this
    frame, which never returns, so nothing it installed can outlive it. */
#include "board-peim/Board.h"
#include "board-peim/Console.h"
#include "board-peim/Events.h"
#include "board-peim/FwCfg.h"
#include "board-peim/ModuleImage.h"
#include "board-peim/Outcome.h"
#include "board-peim/QemuExit.h"
#include "module/VelkorGuids.h"

/* Installed by the PEI core once permanent memory is in place. */
static CONST EFI_GUID mMemoryDiscoveredPpiGuid = {
    0xF894643D, 0xC449, 0x42D1, {0x8E, 0xA8, 0x85, 0xBD, 0xD8, 0xC6, 0x5B, 0xDE}};

static BOOLEAN Located(CONST EFI_PEI_SERVICES **PeiServices, CONST EFI_GUID *Guid,
                       EFI_PEI_PPI_DESCRIPTOR **Descriptor) {
  VOID *Ppi = NULL;
  return !EFI_ERROR((*PeiServices)->LocatePpi(PeiServices, Guid, 0, Descriptor, &Ppi));
}

/** Puts one of the board's PPIs in place, or leaves it out when the
    scenario has none, which needs the firmware to have none either.
    @retval FALSE  The firmware's PPI cannot be taken away, or the core
                   refused; an event says which. */
static BOOLEAN PlacePpi(CONST EFI_PEI_SERVICES **PeiServices, BOOLEAN Wanted, EFI_PEI_PPI_DESCRIPTOR *Ours) {
  CHAR8 Name[40];
  EFI_PEI_PPI_DESCRIPTOR *Theirs = NULL;
  BOOLEAN Present = Located(PeiServices, Ours->Guid, &Theirs);
  if (!Wanted) {
    if (Present) {
      EventError("the scenario has no %a, but the firmware installed one", GuidText(Ours->Guid, Name));
    }
    return !Present;
  }
  EFI_STATUS Status =
      Present ? (*PeiServices)->ReInstallPpi(PeiServices, Theirs, Ours) : (*PeiServices)->InstallPpi(PeiServices, Ours);
  EventPpiPlaced(Ours->Guid, Present, Status);
  return !EFI_ERROR(Status);
}

static BOOLEAN ReadScenario(BOARD *Board) {
  UINT16 Selector = 0;
  UINT32 Size = 0;
  if (!FwCfgFindFile(VELKOR_WIRE_FILE_NAME, &Selector, &Size)) {
    EventError("fw_cfg holds no " VELKOR_WIRE_FILE_NAME);
    return FALSE;
  }
  if (Size > VELKOR_WIRE_MAX_SIZE) {
    EventError("the scenario has %d bytes, more than the %d this board holds", Size, VELKOR_WIRE_MAX_SIZE);
    return FALSE;
  }
  FwCfgRead(Selector, Board->Scenario, Size);
  Board->ScenarioSize = Size;
  return LoadScenario(Board);
}

[[noreturn]] static VOID RunScenario(CONST EFI_PEI_SERVICES **PeiServices, BOARD *Board) {
  EFI_PEI_PPI_DESCRIPTOR *Unused = NULL;
  EventBegin(Located(PeiServices, &mMemoryDiscoveredPpiGuid, &Unused));
  ReportModuleImage(PeiServices);
  if (!ReadScenario(Board)) {
    QemuExit(QEMU_EXIT_FAILED);
  }
  PrepareBoardPpis(Board);
  if (!PlacePpi(PeiServices, Board->State.HasVariablePpi, &Board->VariableDescriptor) ||
      !PlacePpi(PeiServices, Board->State.HasSmbusPpi, &Board->SmbusDescriptor)) {
    QemuExit(QEMU_EXIT_FAILED);
  }
  CHAR8 StatusName[STATUS_TEXT_SIZE];
  EFI_STATUS Status = (*PeiServices)->SetBootMode(PeiServices, Board->State.BootMode);
  EventBootModeSet(Board->State.BootMode, Status);
  for (UINT32 i = 0; i < Board->State.Deliveries; ++i) {
    EventPpiInstalled(&VelkorTriggerPpiGuid);
    Status = (*PeiServices)->InstallPpi(PeiServices, &Board->TriggerDescriptor);
    if (EFI_ERROR(Status)) {
      EventError("installing the trigger PPI failed with %a", StatusText(Status, StatusName));
      QemuExit(QEMU_EXIT_FAILED);
    }
  }
  ReportVelkorHobs(PeiServices);
  ReportRegisters(Board);
  EventEnd();
  QemuExit(QEMU_EXIT_DONE);
}

extern "C" EFI_STATUS EFIAPI _ModuleEntryPoint(EFI_PEI_FILE_HANDLE FileHandle, CONST EFI_PEI_SERVICES **PeiServices) {
  (VOID) FileHandle;
  BOARD Board;
  (*PeiServices)->SetMem(&Board, sizeof Board, 0);
  RunScenario(PeiServices, &Board);
}
