// The native front-end's tables and slots.
#include "sim/native/NativeFrontEnd.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <span>
#include <string>
#include <type_traits>

#include "module/VelkorPei.h"
#include "platform/PeiTables.h"
#include "sim/model/ActiveBoard.h"

namespace velkor::sim {

namespace {

// The board that a slot without a way back to its table serves: the one in
// force. Calling the module's tables with none in force is a fault of the
// host program, and stops it at once.
Board& boardInForce(const char* slot) {
  Board* board = activeBoard();
  if (board == nullptr) {
    std::fprintf(stderr, "velkor: %s called with no board in force\n", slot);
    std::abort();
  }
  return *board;
}

// The name of the slot at `offset` in a table, as the slot lists give it.
const char* slotName(std::span<const PEI_TABLE_SLOT> slots, size_t offset) {
  for (const PEI_TABLE_SLOT& slot : slots) {
    if (slot.Offset == offset) return slot.Name;
  }
  return "(no such slot)";
}

template <typename Table>
std::span<const PEI_TABLE_SLOT> slotsOf() {
  if constexpr (std::is_same_v<Table, EFI_PEI_SERVICES>) return mPeiServiceSlots;
  if constexpr (std::is_same_v<Table, EFI_PEI_READ_ONLY_VARIABLE2_PPI>) return mVariablePpiSlots;
  if constexpr (std::is_same_v<Table, EFI_PEI_SMBUS2_PPI>) return mSmbusPpiSlots;
}

template <typename Member>
struct MemberOf;
template <typename Slot, typename Table>
struct MemberOf<Slot Table::*> {
  using table = Table;
  using slot = Slot;
};

template <auto Member>
const char* nameOfSlot() {
  using Table = typename MemberOf<decltype(Member)>::table;
  static const Table probe{};
  const auto offset = reinterpret_cast<const char*>(&(probe.*Member)) - reinterpret_cast<const char*>(&probe);
  return slotName(slotsOf<Table>(), static_cast<size_t>(offset));
}

// A slot the module has no business calling: the board records it and
// answers; the slot returns what the board answers, where it returns
// anything.
template <auto Member, typename Slot = typename MemberOf<decltype(Member)>::slot>
struct UnusedSlot;

template <auto Member, typename R, typename... Args>
struct UnusedSlot<Member, R(EFIAPI*)(Args...)> {
  static R EFIAPI call(Args...) {
    const char* name = nameOfSlot<Member>();
    const EFI_STATUS status = boardInForce(name).unusedService(name);
    if constexpr (!std::is_void_v<R>) return status;
  }
};

// Points a function slot at its unused-slot handler; CpuIo and PciCfg are
// not functions and stay NULL.
template <auto Member, typename Table>
void unused(Table& table) {
  using Slot = typename MemberOf<decltype(Member)>::slot;
  if constexpr (PeiSlotKindOf<Slot>::Kind != PeiSlotPointer) table.*Member = &UnusedSlot<Member>::call;
}

std::u16string nameOf(const CHAR16* name) {
  std::u16string out;
  for (; *name != 0; ++name) out += *name;
  return out;
}

}  // namespace

struct NativeSlots {
  static EFI_STATUS EFIAPI locatePpi(CONST EFI_PEI_SERVICES** services, CONST EFI_GUID* guid, UINTN instance,
                                     EFI_PEI_PPI_DESCRIPTOR** descriptor, VOID** ppi) {
    Board& board = NativeFrontEnd::from(services).board_;
    const LocatedPpi located = board.locatePpi(guid != nullptr ? std::optional(*guid) : std::nullopt, instance,
                                               descriptor != nullptr, ppi != nullptr);
    if (located.ppi) *ppi = reinterpret_cast<VOID*>(*located.ppi);
    return located.status;
  }

  static EFI_STATUS EFIAPI notifyPpi(CONST EFI_PEI_SERVICES** services, CONST EFI_PEI_NOTIFY_DESCRIPTOR* list) {
    Board& board = NativeFrontEnd::from(services).board_;
    return board.notifyPpiList(list != nullptr, [list](unsigned i) {
      CONST EFI_PEI_NOTIFY_DESCRIPTOR* d = list + i;
      return NotifyRegistration{static_cast<uint32_t>(d->Flags), d->Guid != nullptr ? *d->Guid : EFI_GUID{},
                                reinterpret_cast<uint64_t>(d), reinterpret_cast<uint64_t>(d->Notify),
                                d->Guid != nullptr};
    });
  }

  static EFI_STATUS EFIAPI getBootMode(CONST EFI_PEI_SERVICES** services, EFI_BOOT_MODE* mode) {
    const BootModeAnswer answer = NativeFrontEnd::from(services).board_.getBootMode(mode != nullptr);
    if (answer.mode) *mode = *answer.mode;
    return answer.status;
  }

  static EFI_STATUS EFIAPI createHob(CONST EFI_PEI_SERVICES** services, UINT16 type, UINT16 length, VOID** hob) {
    Board& board = NativeFrontEnd::from(services).board_;
    const CreatedHob created = board.createHob(type, length, hob != nullptr);
    if (created.offset) *hob = board.hobMemory().bytes() + *created.offset;
    return created.status;
  }

  static VOID EFIAPI setMem(VOID* buffer, UINTN size, UINT8 value) {
    Board& board = boardInForce("SetMem");
    uint8_t* at = static_cast<uint8_t*>(buffer);
    uint8_t* hobs = board.hobMemory().bytes();
    std::optional<uint32_t> hobOffset;
    if (at >= hobs && at < hobs + HobMemory::kSize) hobOffset = static_cast<uint32_t>(at - hobs);
    if (board.setMem(hobOffset, size, value)) std::memset(buffer, value, size);
  }

  static EFI_STATUS EFIAPI getVariable(CONST EFI_PEI_READ_ONLY_VARIABLE2_PPI* self, CONST CHAR16* name,
                                       CONST EFI_GUID* guid, UINT32* attributes, UINTN* size, VOID* data) {
    Board& board = reinterpret_cast<const NativeFrontEnd::VariableBlock*>(self)->self->board_;
    const GetVariableAnswer answer = board.getVariable({
        .name = name != nullptr ? std::optional(nameOf(name)) : std::nullopt,
        .guid = guid != nullptr ? std::optional(*guid) : std::nullopt,
        .hasAttributes = attributes != nullptr,
        .size = size != nullptr ? std::optional<uint64_t>(*size) : std::nullopt,
        .hasData = data != nullptr,
    });
    if (answer.data != nullptr && !answer.data->empty()) std::memcpy(data, answer.data->data(), answer.data->size());
    if (answer.attributes) *attributes = *answer.attributes;
    if (answer.size) *size = *answer.size;
    return answer.status;
  }

  static EFI_STATUS EFIAPI execute(CONST EFI_PEI_SMBUS2_PPI* self, EFI_SMBUS_DEVICE_ADDRESS address,
                                   EFI_SMBUS_DEVICE_COMMAND command, EFI_SMBUS_OPERATION operation, BOOLEAN pec,
                                   UINTN* length, VOID* buffer) {
    Board& board = reinterpret_cast<const NativeFrontEnd::SmbusBlock*>(self)->self->board_;
    UINTN addressBits;
    std::memcpy(&addressBits, &address, sizeof addressBits);
    uint8_t* byte = static_cast<uint8_t*>(buffer);
    const SmbusAnswer answer = board.smbusExecute({
        .address = addressBits,
        .command = command,
        .operation = static_cast<uint32_t>(operation),
        .pec = pec != 0,
        .length = length != nullptr ? std::optional<uint64_t>(*length) : std::nullopt,
        .buffer = byte != nullptr ? std::optional(*byte) : std::nullopt,
    });
    if (answer.byte) *byte = *answer.byte;
    return answer.status;
  }
};

NativeFrontEnd::NativeFrontEnd(Board& board) : board_(board) {
  fillServices();
  fillPpis();
  board_.attach(*this);
}

NativeFrontEnd& NativeFrontEnd::from(CONST EFI_PEI_SERVICES** services) {
  return *reinterpret_cast<const ServicesBlock*>(services)->self;
}

void NativeFrontEnd::fillServices() {
  services_.pointer = &services_.table;
  services_.self = this;
  EFI_PEI_SERVICES& t = services_.table;
  t.Hdr.Signature = PEI_SERVICES_SIGNATURE;
  t.Hdr.Revision = PEI_SERVICES_REVISION;
  t.Hdr.HeaderSize = sizeof(EFI_PEI_SERVICES);
#define UNUSED_SERVICE(Member) unused<&EFI_PEI_SERVICES::Member>(t);
  PEI_SERVICE_SLOTS(UNUSED_SERVICE)
#undef UNUSED_SERVICE
  t.LocatePpi = &NativeSlots::locatePpi;
  t.NotifyPpi = &NativeSlots::notifyPpi;
  t.GetBootMode = &NativeSlots::getBootMode;
  t.CreateHob = &NativeSlots::createHob;
  t.SetMem = &NativeSlots::setMem;
}

void NativeFrontEnd::fillPpis() {
  variable_.self = this;
#define UNUSED_VARIABLE_SLOT(Member) unused<&EFI_PEI_READ_ONLY_VARIABLE2_PPI::Member>(variable_.ppi);
  VARIABLE_PPI_SLOTS(UNUSED_VARIABLE_SLOT)
#undef UNUSED_VARIABLE_SLOT
  variable_.ppi.GetVariable = &NativeSlots::getVariable;
  smbus_.self = this;
#define UNUSED_SMBUS_SLOT(Member) unused<&EFI_PEI_SMBUS2_PPI::Member>(smbus_.ppi);
  SMBUS_PPI_SLOTS(UNUSED_SMBUS_SLOT)
#undef UNUSED_SMBUS_SLOT
  smbus_.ppi.Execute = &NativeSlots::execute;
  smbus_.ppi.Identifier = VelkorSmbusControllerIdentifier;
}

EFI_STATUS NativeFrontEnd::callEntryPoint() {
  ActiveBoardScope scope(board_);
  return _ModuleEntryPoint(nullptr, const_cast<CONST EFI_PEI_SERVICES**>(&services_.pointer));
}

EFI_STATUS NativeFrontEnd::callNotification(const NotifyRegistration& registration, uint64_t ppi) {
  ActiveBoardScope scope(board_);
  auto notify = reinterpret_cast<EFI_PEIM_NOTIFY_ENTRY_POINT>(registration.function);
  return notify(&services_.pointer, reinterpret_cast<EFI_PEI_NOTIFY_DESCRIPTOR*>(registration.descriptor),
                reinterpret_cast<VOID*>(ppi));
}

uint64_t NativeFrontEnd::ppiAddress(BoardPpi ppi) {
  switch (ppi) {
    case BoardPpi::Variable:
      return reinterpret_cast<uint64_t>(&variable_.ppi);
    case BoardPpi::Smbus:
      return reinterpret_cast<uint64_t>(&smbus_.ppi);
    case BoardPpi::Trigger:
      break;
  }
  return reinterpret_cast<uint64_t>(&trigger_);
}

uint64_t NativeFrontEnd::hobMemoryBase() { return reinterpret_cast<uint64_t>(board_.hobMemory().bytes()); }

}  // namespace velkor::sim
