/** What every producer of the PEI services table and of the board's two
    PPIs fills in alike, besides the functions: the table's signature and
    revision, the names of the slots in PI order, the SMBus PPI's identifier
    and the attributes of the board's variables. The slot lists are checked
    against the structures at compile time, so that a name cannot drift
    from its place. Freestanding, for the host front-ends and the companion
    board PEIM alike. */
#pragma once

#include "platform/PeiServices.h"
#include "platform/ReadOnlyVariable2.h"
#include "platform/Smbus2.h"

#define PEI_SERVICES_SIGNATURE 0x5652455320494550ull /* "PEI SERV" */
#define PEI_SERVICES_REVISION ((1u << 16) | 70u) /* PI 1.70 */

#define EFI_VARIABLE_NON_VOLATILE 0x00000001u
#define EFI_VARIABLE_BOOTSERVICE_ACCESS 0x00000002u
#define EFI_VARIABLE_RUNTIME_ACCESS 0x00000004u

/* Every variable of the board is non-volatile with boot and runtime access. */
#define VELKOR_BOARD_VARIABLE_ATTRIBUTES \
  (EFI_VARIABLE_NON_VOLATILE | EFI_VARIABLE_BOOTSERVICE_ACCESS | EFI_VARIABLE_RUNTIME_ACCESS)

/* The identifier of the board's SMBus host controller, as its SMBus2 PPI
   carries it. */
inline constexpr EFI_GUID VelkorSmbusControllerIdentifier = {
    0x56E1B0F1, 0x2C47, 0x4D2A, {0x9B, 0x1E, 0x73, 0x4F, 0x0A, 0x51, 0x20, 0x3B}};

/* What a slot holds: a function returning a status, a function returning
   nothing, or a pointer that is not a function (CpuIo, PciCfg). */
typedef enum { PeiSlotStatusFunction, PeiSlotVoidFunction, PeiSlotPointer } PEI_SLOT_KIND;

template <typename Slot>
struct PeiSlotKindOf {
  static constexpr PEI_SLOT_KIND Kind = PeiSlotPointer;
};
template <typename... Args>
struct PeiSlotKindOf<EFI_STATUS(EFIAPI *)(Args...)> {
  static constexpr PEI_SLOT_KIND Kind = PeiSlotStatusFunction;
};
template <typename... Args>
struct PeiSlotKindOf<VOID(EFIAPI *)(Args...)> {
  static constexpr PEI_SLOT_KIND Kind = PeiSlotVoidFunction;
};

typedef struct {
  CONST CHAR8 *Name; /* as the PI specification names it */
  UINTN Offset;      /* in this build's layout of the table */
  PEI_SLOT_KIND Kind;
} PEI_TABLE_SLOT;

#define PEI_TABLE_SLOT_OF(Table, Member) \
  { #Member, __builtin_offsetof(Table, Member), PeiSlotKindOf<decltype(Table::Member)>::Kind }

/* The slots of EFI_PEI_SERVICES after its header, and of the two PPIs, in
   PI order, each as Slot(Member): one list that the tables below and the
   host's front-ends expand. */
#define PEI_SERVICE_SLOTS(Slot)                                                                            \
  Slot(InstallPpi) Slot(ReInstallPpi) Slot(LocatePpi) Slot(NotifyPpi) Slot(GetBootMode) Slot(SetBootMode) \
  Slot(GetHobList) Slot(CreateHob) Slot(FfsFindNextVolume) Slot(FfsFindNextFile) Slot(FfsFindSectionData) \
  Slot(InstallPeiMemory) Slot(AllocatePages) Slot(AllocatePool) Slot(CopyMem) Slot(SetMem)               \
  Slot(ReportStatusCode) Slot(ResetSystem) Slot(CpuIo) Slot(PciCfg) Slot(FfsFindFileByName)               \
  Slot(FfsGetFileInfo) Slot(FfsGetVolumeInfo) Slot(RegisterForShadow) Slot(FindSectionData3)              \
  Slot(FfsGetFileInfo2) Slot(ResetSystem2) Slot(FreePages)
#define VARIABLE_PPI_SLOTS(Slot) Slot(GetVariable) Slot(NextVariableName)
#define SMBUS_PPI_SLOTS(Slot) Slot(Execute) Slot(ArpDevice) Slot(GetArpMap) Slot(Notify)

#define PEI_SERVICE_SLOT(Member) PEI_TABLE_SLOT_OF(EFI_PEI_SERVICES, Member),
#define VARIABLE_PPI_SLOT(Member) PEI_TABLE_SLOT_OF(EFI_PEI_READ_ONLY_VARIABLE2_PPI, Member),
#define SMBUS_PPI_SLOT(Member) PEI_TABLE_SLOT_OF(EFI_PEI_SMBUS2_PPI, Member),
inline constexpr PEI_TABLE_SLOT mPeiServiceSlots[] = {PEI_SERVICE_SLOTS(PEI_SERVICE_SLOT)};
inline constexpr PEI_TABLE_SLOT mVariablePpiSlots[] = {VARIABLE_PPI_SLOTS(VARIABLE_PPI_SLOT)};
inline constexpr PEI_TABLE_SLOT mSmbusPpiSlots[] = {SMBUS_PPI_SLOTS(SMBUS_PPI_SLOT)};
#undef PEI_SERVICE_SLOT
#undef VARIABLE_PPI_SLOT
#undef SMBUS_PPI_SLOT

#define PEI_SLOT_COUNT(Slots) (sizeof(Slots) / sizeof((Slots)[0]))

/** True when the slots follow one another from First, one pointer wide
    each, and fill the table up to End: the list is then in the table's
    order, with nothing left out. */
constexpr BOOLEAN PeiSlotsFill(CONST PEI_TABLE_SLOT *Slots, UINTN Count, UINTN First, UINTN End) {
  for (UINTN i = 0; i < Count; ++i) {
    if (Slots[i].Offset != First + i * sizeof(VOID *)) {
      return FALSE;
    }
  }
  return First + Count * sizeof(VOID *) == End;
}

static_assert(PeiSlotsFill(mPeiServiceSlots, PEI_SLOT_COUNT(mPeiServiceSlots), sizeof(EFI_TABLE_HEADER),
                           sizeof(EFI_PEI_SERVICES)),
              "the service slots in PI order");
static_assert(PeiSlotsFill(mVariablePpiSlots, PEI_SLOT_COUNT(mVariablePpiSlots), 0,
                           sizeof(EFI_PEI_READ_ONLY_VARIABLE2_PPI)),
              "the variable PPI's slots in order");
static_assert(PeiSlotsFill(mSmbusPpiSlots, PEI_SLOT_COUNT(mSmbusPpiSlots), 0,
                           __builtin_offsetof(EFI_PEI_SMBUS2_PPI, Identifier)),
              "the SMBus PPI's slots in order, before its Identifier");
