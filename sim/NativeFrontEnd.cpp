// The native front-end's tables and slots.
#include "sim/NativeFrontEnd.h"

#include <algorithm>
#include <type_traits>

#include <cstring>
#include <string>

#include "module/VelkorPei.h"
#include "sim/ActiveBoard.h"

namespace velkor::sim {

namespace {

template <size_t N>
struct SlotName {
  constexpr SlotName(const char (&text)[N]) { std::copy_n(text, N, value); }
  char value[N];
};

// A slot the module has no business calling: it records a violation and,
// where the slot has a status, fails with EFI_NOT_AVAILABLE_YET.
template <SlotName Name, typename Slot>
struct UnusedSlot;

template <SlotName Name, typename R, typename... Args>
struct UnusedSlot<Name, R(EFIAPI*)(Args...)> {
  static R EFIAPI call(Args...) {
    if (Board* board = activeBoard()) board->violation(std::string("call of unused service ") + Name.value);
    if constexpr (!std::is_void_v<R>) return EFI_NOT_AVAILABLE_YET;
  }
};

template <SlotName Name, typename Slot>
void unused(Slot& slot) {
  slot = &UnusedSlot<Name, Slot>::call;
}

std::u16string nameOf(const CHAR16* name) {
  std::u16string out;
  // Copies up to the terminating zero, which the name must have; getVariable handles a null name
  // before it calls this.
  for (; *name != 0; ++name) out += *name;
  return out;
}

}  // namespace

struct NativeSlots {
  static EFI_STATUS EFIAPI locatePpi(CONST EFI_PEI_SERVICES** services, CONST EFI_GUID* guid, UINTN instance,
                                     EFI_PEI_PPI_DESCRIPTOR** descriptor, VOID** ppi) {
    Board& board = NativeFrontEnd::from(services).board_;
    if (guid == nullptr || ppi == nullptr) {
      board.violation("LocatePpi without a GUID or a place for the PPI");
      return EFI_INVALID_PARAMETER;
    }
    if (descriptor != nullptr) board.violation("LocatePpi asked for the descriptor, which the module never uses");
    LocatedPpi located = board.locatePpi(*guid, instance);
    if (!EFI_ERROR(located.status)) *ppi = reinterpret_cast<VOID*>(located.interface);
    return located.status;
  }

  static EFI_STATUS EFIAPI notifyPpi(CONST EFI_PEI_SERVICES** services, CONST EFI_PEI_NOTIFY_DESCRIPTOR* list) {
    Board& board = NativeFrontEnd::from(services).board_;
    if (list == nullptr) {
      board.violation("NotifyPpi without a descriptor");
      return EFI_INVALID_PARAMETER;
    }
    for (CONST EFI_PEI_NOTIFY_DESCRIPTOR* d = list;; ++d) {
      NotifyRegistration registration{static_cast<uint32_t>(d->Flags), *d->Guid, reinterpret_cast<uint64_t>(d),
                                      reinterpret_cast<uint64_t>(d->Notify)};
      EFI_STATUS status = board.notifyPpi(registration);
      if (EFI_ERROR(status) || (d->Flags & EFI_PEI_PPI_DESCRIPTOR_TERMINATE_LIST) != 0) return status;
    }
  }

  static EFI_STATUS EFIAPI getBootMode(CONST EFI_PEI_SERVICES** services, EFI_BOOT_MODE* mode) {
    Board& board = NativeFrontEnd::from(services).board_;
    if (mode == nullptr) {
      board.violation("GetBootMode without a place for the mode");
      return EFI_INVALID_PARAMETER;
    }
    BootModeAnswer answer = board.getBootMode();
    if (!EFI_ERROR(answer.status)) *mode = answer.mode;
    return answer.status;
  }

  static EFI_STATUS EFIAPI createHob(CONST EFI_PEI_SERVICES** services, UINT16 type, UINT16 length, VOID** hob) {
    Board& board = NativeFrontEnd::from(services).board_;
    if (hob == nullptr) {
      board.violation("CreateHob without a place for the HOB");
      return EFI_INVALID_PARAMETER;
    }
    CreatedHob created = board.createHob(type, length);
    if (!EFI_ERROR(created.status)) *hob = board.hobMemory().bytes() + created.offset;
    return created.status;
  }

  static VOID EFIAPI setMem(VOID* buffer, UINTN size, UINT8 value) {
    Board* board = activeBoard();
    if (board == nullptr) return;
    uint8_t* at = static_cast<uint8_t*>(buffer);
    uint8_t* hobs = board->hobMemory().bytes();
    std::optional<uint32_t> hobOffset;
    if (at >= hobs && at < hobs + HobMemory::kSize) hobOffset = static_cast<uint32_t>(at - hobs);
    board->recordSetMem(hobOffset, size, value);
    if (hobOffset && size > HobMemory::kSize - *hobOffset) {
      board->violation("SetMem runs past the end of the HOB memory");
      return;
    }
    std::memset(buffer, value, size);
  }

  static EFI_STATUS EFIAPI getVariable(CONST EFI_PEI_READ_ONLY_VARIABLE2_PPI* self, CONST CHAR16* name,
                                       CONST EFI_GUID* guid, UINT32* attributes, UINTN* size, VOID* data) {
    Board& board = reinterpret_cast<const NativeFrontEnd::VariableBlock*>(self)->self->board_;
    if (name == nullptr || guid == nullptr || size == nullptr) {
      board.violation("GetVariable without a name, a GUID or a size");
      return EFI_INVALID_PARAMETER;
    }
    VariableAnswer answer = board.getVariable(nameOf(name), *guid, *size, data != nullptr);
    if (!EFI_ERROR(answer.status) && answer.data != nullptr) {
      if (!answer.data->empty()) std::memcpy(data, answer.data->data(), answer.data->size());
      if (attributes != nullptr) *attributes = 0x7;  // non-volatile, boot and runtime access
    }
    if (answer.status == EFI_SUCCESS || answer.status == EFI_BUFFER_TOO_SMALL) *size = answer.size;
    return answer.status;
  }

  static EFI_STATUS EFIAPI execute(CONST EFI_PEI_SMBUS2_PPI* self, EFI_SMBUS_DEVICE_ADDRESS address,
                                   EFI_SMBUS_DEVICE_COMMAND command, EFI_SMBUS_OPERATION operation, BOOLEAN pec,
                                   UINTN* length, VOID* buffer) {
    Board& board = reinterpret_cast<const NativeFrontEnd::SmbusBlock*>(self)->self->board_;
    UINTN addressBits;
    std::memcpy(&addressBits, &address, sizeof addressBits);
    if (length == nullptr || buffer == nullptr) {
      board.violation("SMBus Execute without a length or a buffer");
      return EFI_INVALID_PARAMETER;
    }
    uint8_t* byte = static_cast<uint8_t*>(buffer);
    SmbusAnswer answer = board.smbusExecute(addressBits, command, static_cast<uint32_t>(operation), pec != 0,
                                            *length, *byte);
    if (!EFI_ERROR(answer.status) && operation == EfiSmbusReadByte) *byte = answer.value;
    return answer.status;
  }
};

NativeFrontEnd::NativeFrontEnd(Board& board) : board_(board) {
  fillServices();
  fillPpis();
  // Attached last, so that the tables are already filled if the board asks for their addresses.
  board_.attach(*this);
}

NativeFrontEnd& NativeFrontEnd::from(CONST EFI_PEI_SERVICES** services) {
  // The module passes back the address of the pointer member, which starts the block. A copy of
  // the table pointer kept elsewhere would lead to the wrong block.
  return *reinterpret_cast<const ServicesBlock*>(services)->self;
}

void NativeFrontEnd::fillServices() {
  services_.pointer = &services_.table;
  services_.self = this;
  EFI_PEI_SERVICES& t = services_.table;
  t.Hdr.Signature = PEI_SERVICES_SIGNATURE;
  t.Hdr.Revision = (1u << 16) | 70u;
  t.Hdr.HeaderSize = sizeof(EFI_PEI_SERVICES);
  unused<"InstallPpi">(t.InstallPpi);
  unused<"ReInstallPpi">(t.ReInstallPpi);
  t.LocatePpi = &NativeSlots::locatePpi;
  t.NotifyPpi = &NativeSlots::notifyPpi;
  t.GetBootMode = &NativeSlots::getBootMode;
  unused<"SetBootMode">(t.SetBootMode);
  unused<"GetHobList">(t.GetHobList);
  t.CreateHob = &NativeSlots::createHob;
  unused<"FfsFindNextVolume">(t.FfsFindNextVolume);
  unused<"FfsFindNextFile">(t.FfsFindNextFile);
  unused<"FfsFindSectionData">(t.FfsFindSectionData);
  unused<"InstallPeiMemory">(t.InstallPeiMemory);
  unused<"AllocatePages">(t.AllocatePages);
  unused<"AllocatePool">(t.AllocatePool);
  unused<"CopyMem">(t.CopyMem);
  t.SetMem = &NativeSlots::setMem;
  unused<"ReportStatusCode">(t.ReportStatusCode);
  unused<"ResetSystem">(t.ResetSystem);
  unused<"FfsFindFileByName">(t.FfsFindFileByName);
  unused<"FfsGetFileInfo">(t.FfsGetFileInfo);
  unused<"FfsGetVolumeInfo">(t.FfsGetVolumeInfo);
  unused<"RegisterForShadow">(t.RegisterForShadow);
  unused<"FindSectionData3">(t.FindSectionData3);
  unused<"FfsGetFileInfo2">(t.FfsGetFileInfo2);
  unused<"ResetSystem2">(t.ResetSystem2);
  unused<"FreePages">(t.FreePages);
}

void NativeFrontEnd::fillPpis() {
  variable_.self = this;
  variable_.ppi.GetVariable = &NativeSlots::getVariable;
  unused<"NextVariableName">(variable_.ppi.NextVariableName);
  smbus_.self = this;
  smbus_.ppi.Execute = &NativeSlots::execute;
  unused<"ArpDevice">(smbus_.ppi.ArpDevice);
  unused<"GetArpMap">(smbus_.ppi.GetArpMap);
  unused<"SmbusNotify">(smbus_.ppi.Notify);
  smbus_.ppi.Identifier = EFI_GUID{0x56e1b0f1, 0x2c47, 0x4d2a, {0x9b, 0x1e, 0x73, 0x4f, 0x0a, 0x51, 0x20, 0x3b}};
}

EFI_STATUS NativeFrontEnd::callEntryPoint() {
  // Puts the board in force for as long as the call lasts; SetMem, the unused slots, port I/O and
  // debug text all find it this way.
  ActiveBoardScope scope(board_);
  return _ModuleEntryPoint(nullptr, const_cast<CONST EFI_PEI_SERVICES**>(&services_.pointer));
}

EFI_STATUS NativeFrontEnd::callNotification(const NotifyRegistration& registration, uint64_t ppi) {
  ActiveBoardScope scope(board_);
  // Reverses the casts of notifyPpi: function and descriptor are host addresses that the module
  // registered earlier.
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

// The host address of the same bytes into which createHob returns pointers, so addresses computed
// from this base agree with those pointers.
uint64_t NativeFrontEnd::hobMemoryBase() { return reinterpret_cast<uint64_t>(board_.hobMemory().bytes()); }

}  // namespace velkor::sim
