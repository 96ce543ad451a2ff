/** The level policy: gathers the boot's inputs, chooses the normal path or
    the defaults path, and records the level in VelkorHob and CMOS. */
#include "debug/DebugMessage.h"
#include "module/VelkorGuids.h"
#include "module/VelkorPei.h"
#include "platform/Hob.h"
#include "platform/RegisterAccess.h"

#define REGISTER_BIT4 0x10u

/** True when the Setup data returned is long enough to hold every byte of
    SetupGate and each of them is 1. Bytes past what GetVariable returned
    are stale stack bytes, so a short variable keeps the gate closed. */
static BOOLEAN IsGateOpen(CONST UINT8 *Setup, UINTN SetupSize) {
  if (SetupSize < SETUP_GATE_MIN_SIZE) {
    return FALSE;
  }
  for (UINT16 Offset : SetupGate) {
    if (Setup[Offset] != 1) {
      return FALSE;
    }
  }
  return TRUE;
}

/** True when Level is a VelkorLevel: 0xFF with exactly one bit clear. */
static BOOLEAN IsVelkorLevel(UINT8 Level) {
  UINT8 Clear = (UINT8)~Level;
  return Clear != 0 && (Clear & (UINT8)(Clear - 1)) == 0;
}

/** Clears bit 4 of register 0x13 when a good read finds it set. */
static VOID ClearRegister13Bit4(CONST EFI_PEI_SMBUS2_PPI *Smbus) {
  UINT8 Byte = 0;
  if (!EFI_ERROR(ControllerReadByte(Smbus, VELKOR_REGISTER_CLEARED, &Byte)) && (Byte & REGISTER_BIT4) != 0) {
    ControllerWriteByte(Smbus, VELKOR_REGISTER_CLEARED, (UINT8)(Byte & ~REGISTER_BIT4));
  }
}

/** Makes bit 4 of register 0x11, which follows the gate, equal to Set,
    writing the byte back even when it is unchanged. Nothing is written
    after a failed read.
    @return the status of the read. */
static EFI_STATUS SetGateFollower(CONST EFI_PEI_SMBUS2_PPI *Smbus, BOOLEAN Set) {
  UINT8 Byte = 0;
  EFI_STATUS Status = ControllerReadByte(Smbus, VELKOR_REGISTER_GATE_FOLLOWER, &Byte);
  if (!EFI_ERROR(Status)) {
    Byte = Set ? (UINT8)(Byte | REGISTER_BIT4) : (UINT8)(Byte & ~REGISTER_BIT4);
    ControllerWriteByte(Smbus, VELKOR_REGISTER_GATE_FOLLOWER, Byte);
  }
  return Status;
}

/** The low nibble of a register, or 0 when it cannot be read. */
static UINT8 ReadLevelNibble(CONST EFI_PEI_SMBUS2_PPI *Smbus, UINT8 Register) {
  UINT8 Byte = 0;
  if (EFI_ERROR(ControllerReadByte(Smbus, Register, &Byte))) {
    return 0;
  }
  return (UINT8)(Byte & 0x0F);
}

/** Writes the level to HOB data byte 40, when there is a HOB, and to CMOS. */
static VOID RecordLevel(VelkorHob *Hob, VelkorLevel Level) {
  if (Hob != NULL) {
    Hob->Level = Level;
  }
  CmosWriteByte(VELKOR_CMOS, Level);
}

static EFI_STATUS RunNormalPath(CONST EFI_PEI_SMBUS2_PPI *Smbus, VelkorHob *Hob, BOOLEAN GateOpen) {
  ClearRegister13Bit4(Smbus);
  SetGateFollower(Smbus, GateOpen);

  UINT8 Level = 0;
  if (GateOpen) {
    Level = (UINT8)(ReadLevelNibble(Smbus, VELKOR_REGISTER_LEVEL_HIGH) << 4);
    Level = (UINT8)(Level | ReadLevelNibble(Smbus, VELKOR_REGISTER_LEVEL_LOW));
  }
  if (IsVelkorLevel(Level)) {
    RecordLevel(Hob, Level);
  }

  UINT32 Recorded = CmosReadByte(VELKOR_CMOS);
  DebugMessage("[KelOcDebug] VelkorPeiInit - End, VELKOR_CMOS = 0x%x\n", Recorded);
  return EFI_SUCCESS;
}

/** DefaultsPath: records the default level first, marks CMOS 0xEE, then
    handles the registers.
    @return the status of the register 0x11 read. */
static EFI_STATUS DefaultsPath(CONST EFI_PEI_SMBUS2_PPI *Smbus, VelkorHob *Hob) {
  RecordLevel(Hob, VELKOR_DEFAULT_LEVEL);
  CmosWriteByte(VELKOR_DEFAULTS_CMOS, VELKOR_DEFAULTS_CMOS_VALUE);
  ClearRegister13Bit4(Smbus);
  EFI_STATUS Status = SetGateFollower(Smbus, TRUE);
  DebugMessage("[KelOcDebug] VelkorPeiEntryPoint[End]\n");
  return Status;
}

/** Creates VelkorHob with its Name and zeroed data bytes 0 to 39.
    @return the HOB, or NULL when CreateHob failed; nothing is then
            written, and the run goes on without a HOB. */
static VelkorHob *CreateVelkorHob(CONST EFI_PEI_SERVICES **PeiServices) {
  VOID *Memory = NULL;
  EFI_STATUS Status = (*PeiServices)->CreateHob(PeiServices, EFI_HOB_TYPE_GUID_EXTENSION, sizeof(VelkorHob), &Memory);
  if (EFI_ERROR(Status) || Memory == NULL) {
    return NULL;
  }
  VelkorHob *Hob = (VelkorHob *)Memory;
  Hob->Header.Name = VelkorHobGuid;
  (*PeiServices)->SetMem(Hob->Zeroed, sizeof(Hob->Zeroed), 0);
  return Hob;
}

/** True when MonotonicCounter cannot be read into its 4 bytes: any error
    counts, a warning does not. The value read is not used. Kept out of
    line, so that the buffer and its size live in a frame that ends with the
    read instead of in VelkorPeiInit's, under which every later message is
    formatted: 8 bytes less at the deepest point of a run. */
__attribute__((noinline)) static BOOLEAN IsCounterUnreadable(CONST EFI_PEI_READ_ONLY_VARIABLE2_PPI *Variables) {
  UINT8 Counter[VELKOR_COUNTER_SIZE];
  UINTN CounterSize = sizeof(Counter);
  EFI_STATUS Status = Variables->GetVariable(Variables, mMonotonicCounterName, &CounterVariableGuid, NULL,
                                             &CounterSize, Counter);
  return EFI_ERROR(Status) ? TRUE : FALSE;
}

static BOOLEAN IsDefaultsBoot(EFI_STATUS BootModeStatus, EFI_BOOT_MODE BootMode, BOOLEAN IsFirstBoot) {
  if (EFI_ERROR(BootModeStatus)) {
    return TRUE;
  }
  return BootMode == BOOT_WITH_DEFAULT_SETTINGS || BootMode == BOOT_IN_RECOVERY_MODE || IsFirstBoot;
}

EFI_STATUS EFIAPI VelkorPeiInit(EFI_PEI_SERVICES **PeiServices, EFI_PEI_NOTIFY_DESCRIPTOR *NotifyDescriptor,
                                VOID *Ppi) {
  (VOID) NotifyDescriptor;
  (VOID) Ppi;
  CONST EFI_PEI_SERVICES **Services = (CONST EFI_PEI_SERVICES **)PeiServices;

  DebugMessage("[KelOcDebug] VelkorPeiInit[Start]\n");

  EFI_PEI_READ_ONLY_VARIABLE2_PPI *Variables = NULL;
  EFI_STATUS Status =
      (*Services)->LocatePpi(Services, &gEfiPeiReadOnlyVariable2PpiGuid, 0, NULL, (VOID **)&Variables);
  if (EFI_ERROR(Status)) {
    return Status;
  }

  DebugMessage("[KelOcDebug] GetVariable MonotonicCounter\n");
  BOOLEAN IsFirstBoot = IsCounterUnreadable(Variables);
  DebugMessage("[KelOcDebug] GetVariable MonotonicCounter IsFirstBoot = %d.\n", (UINT32)IsFirstBoot);

  VelkorHob *Hob = CreateVelkorHob(Services);

  UINT8 Setup[VELKOR_SETUP_SIZE];
  UINTN SetupSize = sizeof(Setup);
  Status = Variables->GetVariable(Variables, mSetupName, &SetupVariableGuid, NULL, &SetupSize, Setup);
  if (EFI_ERROR(Status)) {
    return Status;
  }
  DebugMessage("[KelOcDebug] GetVariable Setup Data.\n");

  EFI_PEI_SMBUS2_PPI *Smbus = NULL;
  Status = (*Services)->LocatePpi(Services, &gEfiPeiSmbus2PpiGuid, 0, NULL, (VOID **)&Smbus);
  if (EFI_ERROR(Status)) {
    return Status;
  }

  EFI_BOOT_MODE BootMode = 0;
  EFI_STATUS BootModeStatus = (*Services)->GetBootMode(Services, &BootMode);
  if (IsDefaultsBoot(BootModeStatus, BootMode, IsFirstBoot)) {
    return DefaultsPath(Smbus, Hob);
  }
  return RunNormalPath(Smbus, Hob, IsGateOpen(Setup, SetupSize));
}
