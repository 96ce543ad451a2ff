/** The PEIM entry point: one message, one callback-type notification for
    the trigger PPI, nothing else. */
#include "debug/DebugMessage.h"
#include "module/VelkorGuids.h"
#include "module/VelkorPei.h"

/* Never written; the PEI core keeps its address and hands it back to
   VelkorPeiInit. */
static CONST EFI_PEI_NOTIFY_DESCRIPTOR mVelkorNotifyDescriptor = {
    EFI_PEI_PPI_DESCRIPTOR_NOTIFY_CALLBACK | EFI_PEI_PPI_DESCRIPTOR_TERMINATE_LIST,
    const_cast<EFI_GUID *>(&VelkorTriggerPpiGuid), VelkorPeiInit};

extern "C" EFI_STATUS EFIAPI _ModuleEntryPoint(EFI_PEI_FILE_HANDLE FileHandle,
                                               CONST EFI_PEI_SERVICES **PeiServices) {
  (VOID) FileHandle;
  DebugMessage("[KelOcDebug] VelkorPeiEntryPoint[Start]\n");
  return (*PeiServices)->NotifyPpi(PeiServices, &mVelkorNotifyDescriptor);
}
