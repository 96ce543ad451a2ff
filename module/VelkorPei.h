/** The PEIM's two entry points and the layout of what it leaves behind. */
#pragma once

#include "platform/Hob.h"
#include "platform/PeiServices.h"

/** VelkorLevel: a byte in which exactly one of the eight bits is clear
    (0x7F, 0xBF, ... 0xFE); any other byte is not a level. */
typedef UINT8 VelkorLevel;

#define VELKOR_CMOS 0xCFu
#define VELKOR_DEFAULTS_CMOS 0xEEu
#define VELKOR_DEFAULTS_CMOS_VALUE 0x90u
#define VELKOR_DEFAULT_LEVEL ((VelkorLevel)0x7F)

/** VelkorHob: a GUID HOB named VelkorHobGuid. Its data bytes are numbered
    from the end of the GUID HOB header, as later firmware reads them: bytes
    0 to 39 are zeroed, byte 40 holds the level, bytes 41 to 47 are left as
    CreateHob made them. */
typedef struct {
  EFI_HOB_GUID_TYPE Header;
  UINT8 Zeroed[40];
  VelkorLevel Level;
  UINT8 Reserved[7];
} VelkorHob;

static_assert(sizeof(VelkorHob) == 72, "VelkorHob is 72 bytes");
static_assert(__builtin_offsetof(VelkorHob, Level) - sizeof(EFI_HOB_GUID_TYPE) == 40, "the level is data byte 40");

/* The variables the policy reads, as GetVariable takes their names, and
   the sizes of the buffers it reads them into. */
inline constexpr CHAR16 mMonotonicCounterName[] = u"MonotonicCounter";
inline constexpr CHAR16 mSetupName[] = u"Setup";
#define VELKOR_SETUP_SIZE 1452u
#define VELKOR_COUNTER_SIZE 4u

/** SetupGate: the offsets within Setup of the four gate bytes. The gate is
    open only when each of them is 1. */
inline constexpr UINT16 SetupGate[] = {936, 941, 946, 951};
#define SETUP_GATE_BYTES (sizeof(SetupGate) / sizeof(SetupGate[0]))
/* The shortest Setup that holds every gate byte. */
#define SETUP_GATE_MIN_SIZE (SetupGate[SETUP_GATE_BYTES - 1u] + 1u)

/** Registers the notification for the trigger PPI.
    @return the status of NotifyPpi, unchanged. */
extern "C" EFI_STATUS EFIAPI _ModuleEntryPoint(EFI_PEI_FILE_HANDLE FileHandle,
                                               CONST EFI_PEI_SERVICES **PeiServices);

/** Decides the level for this boot and publishes it.
    @retval EFI_SUCCESS  The normal path ran to its end.
    @retval other        On the defaults path, the status of the register 0x11
                         read; on an early end, the failing status. */
EFI_STATUS EFIAPI VelkorPeiInit(EFI_PEI_SERVICES **PeiServices, EFI_PEI_NOTIFY_DESCRIPTOR *NotifyDescriptor,
                                VOID *Ppi);
