// The guest's tables and the board operations behind their slots.
#include "emu/ServiceSlots.h"

#include <array>
#include <cstddef>
#include <cstring>
#include <span>

#include "emu/GuestLayout.h"
#include "platform/PeiServices.h"
#include "platform/Smbus2.h"

namespace velkor::emu {

namespace {

// The index of a slot in the host's table, which keeps the PI order that
// the 32-bit table has, one 4-byte slot after the 24-byte header.
constexpr size_t serviceIndex(size_t hostOffset) { return (hostOffset - sizeof(EFI_TABLE_HEADER)) / sizeof(void*); }
// Derived from the host's structure, whose pointers may be wider than the guest's: with 8-byte
// pointers it is (248 - 24) / 8 = 28.
constexpr size_t kServiceSlotCount = serviceIndex(sizeof(EFI_PEI_SERVICES));
// The size as the guest sees it, 24 + 4 * 28 = 136 bytes, whatever the host's pointer size.
constexpr uint32_t kServicesTableSize = 24 + 4 * kServiceSlotCount;
static_assert(kServiceSlotCount == 28);
static_assert(sizeof(EFI_GUID) == 16);

constexpr uint32_t kIa32SmbusIdentifierOffset = 16;  // after four 4-byte slots
constexpr uint32_t kTriggerSignature = 0x47495254;   // "TRIG"
constexpr uint32_t kNotifyDescriptorSize = 12;       // Flags, Guid, Notify
// Keeps readName from walking through guest memory without end when a name has no terminator.
constexpr size_t kMaxNameLength = 1024;

EFI_GUID readGuid(const Engine& engine, uint32_t address) {
  const std::vector<uint8_t> bytes = engine.read(address, sizeof(EFI_GUID));
  EFI_GUID guid;
  std::memcpy(&guid, bytes.data(), sizeof guid);
  return guid;
}

// Reads one 16-bit unit at a time, so that nothing behind the terminator is touched. The
// terminator must be among the first 1024 units, which leaves at most 1023 characters for the
// name.
std::u16string readName(const Engine& engine, uint32_t address) {
  std::u16string name;
  for (size_t i = 0; i < kMaxNameLength; ++i) {
    const std::vector<uint8_t> unit = engine.read(address + 2 * static_cast<uint32_t>(i), 2);
    const char16_t c = static_cast<char16_t>(unit[0] | unit[1] << 8);
    if (c == 0) return name;
    name += c;
  }
  throw GuestFault{"variable name without a terminator in its first 1024 characters"};
}

// Argument 0, the services pointer, is not read. The handlers return the status for the guest, or
// no value for a service that returns nothing, as setMem does.
std::optional<uint32_t> locatePpi(SlotCall& c) {
  const uint32_t guid = c.arg(1), instance = c.arg(2), descriptor = c.arg(3), ppi = c.arg(4);
  if (guid == 0 || ppi == 0) {
    c.board.violation("LocatePpi without a GUID or a place for the PPI");
    return EFI_INVALID_PARAMETER;
  }
  // Noted without refusing the call: the lookup goes on, and nothing is written to the
  // descriptor's place.
  if (descriptor != 0) c.board.violation("LocatePpi asked for the descriptor, which the module never uses");
  const sim::LocatedPpi located = c.board.locatePpi(readGuid(c.engine, guid), instance);
  // Written on success only, so after an error the guest's pointer keeps the value it had.
  if (!EFI_ERROR(located.status)) c.engine.writeU32(ppi, static_cast<uint32_t>(located.interface));
  return located.status;
}

// Registers the descriptors of a guest list one by one. Each holds its flags at offset 0, the
// address of its GUID at 4 and the address of its callback at 8.
std::optional<uint32_t> notifyPpi(SlotCall& c) {
  const uint32_t list = c.arg(1);
  if (list == 0) {
    c.board.violation("NotifyPpi without a descriptor");
    return EFI_INVALID_PARAMETER;
  }
  for (uint32_t d = list;; d += kNotifyDescriptorSize) {
    const uint32_t flags = c.engine.readU32(d);
    const EFI_GUID guid = readGuid(c.engine, c.engine.readU32(d + 4));
    // The descriptor's own guest address d goes along with the callback's address.
    const sim::NotifyRegistration registration{flags, guid, d, c.engine.readU32(d + 8)};
    const EFI_STATUS status = c.board.notifyPpi(registration);
    // Tested after the registration because the last descriptor carries the end flag and counts
    // itself. A list of two at 0x1000 registers 0x1000 and 0x100C. An error from the board ends
    // the walk early.
    if (EFI_ERROR(status) || (flags & EFI_PEI_PPI_DESCRIPTOR_TERMINATE_LIST) != 0) return status;
  }
}

std::optional<uint32_t> getBootMode(SlotCall& c) {
  const uint32_t mode = c.arg(1);
  if (mode == 0) {
    c.board.violation("GetBootMode without a place for the mode");
    return EFI_INVALID_PARAMETER;
  }
  const sim::BootModeAnswer answer = c.board.getBootMode();
  if (!EFI_ERROR(answer.status)) c.engine.writeU32(mode, answer.mode);
  return answer.status;
}

std::optional<uint32_t> createHob(SlotCall& c) {
  // Type and length are 16-bit parameters in 32-bit argument slots, so the upper halves are
  // dropped.
  const auto type = static_cast<uint16_t>(c.arg(1));
  const auto length = static_cast<uint16_t>(c.arg(2));
  const uint32_t hob = c.arg(3);
  if (hob == 0) {
    c.board.violation("CreateHob without a place for the HOB");
    return EFI_INVALID_PARAMETER;
  }
  const sim::CreatedHob created = c.board.createHob(type, length);
  // The board answers with an offset into the HOB memory, which becomes a guest address here.
  if (!EFI_ERROR(created.status)) c.engine.writeU32(hob, layout::kHobMemory + created.offset);
  return created.status;
}

// SetMem takes no services pointer, so its arguments start at 0. It returns nothing, so a bad call
// can only be noted as a violation.
std::optional<uint32_t> setMem(SlotCall& c) {
  const uint32_t buffer = c.arg(0), size = c.arg(1);
  const auto value = static_cast<uint8_t>(c.arg(2));
  std::optional<uint32_t> hobOffset;
  // The first comparison keeps the subtraction from wrapping for a buffer below the HOB memory.
  if (buffer >= layout::kHobMemory && buffer - layout::kHobMemory < sim::HobMemory::kSize) {
    hobOffset = buffer - layout::kHobMemory;
  }
  // Recorded before the range check, so that a call that is refused below is on record too.
  c.board.recordSetMem(hobOffset, size, value);
  // Compared with the room left instead of adding offset and size, which could wrap. A call that
  // runs over fills nothing at all.
  if (hobOffset && size > sim::HobMemory::kSize - *hobOffset) {
    c.board.violation("SetMem runs past the end of the HOB memory");
    return std::nullopt;
  }
  c.engine.fill(buffer, size, value);
  return std::nullopt;
}

// The size is both input and output: the guest's room goes to the board, and the variable's size
// comes back.
std::optional<uint32_t> getVariable(SlotCall& c) {
  const uint32_t name = c.arg(1), guid = c.arg(2), attributes = c.arg(3), size = c.arg(4), data = c.arg(5);
  if (name == 0 || guid == 0 || size == 0) {
    c.board.violation("GetVariable without a name, a GUID or a size");
    return EFI_INVALID_PARAMETER;
  }
  const std::u16string text = readName(c.engine, name);
  const EFI_GUID vendor = readGuid(c.engine, guid);
  // The last argument tells the board whether the guest gave a place for the data, since a guest
  // may call with none to learn the size.
  const sim::VariableAnswer answer = c.board.getVariable(text, vendor, c.engine.readU32(size), data != 0);
  if (!EFI_ERROR(answer.status) && answer.data != nullptr) {
    c.engine.write(data, *answer.data);
    if (attributes != 0) c.engine.writeU32(attributes, 0x7);  // non-volatile, boot and runtime access
  }
  // A buffer that is too small still gets the size, so the guest can call again with enough room.
  // Any other error leaves the size as it was.
  if (answer.status == EFI_SUCCESS || answer.status == EFI_BUFFER_TOO_SMALL) {
    c.engine.writeU32(size, static_cast<uint32_t>(answer.size));
  }
  return answer.status;
}

std::optional<uint32_t> execute(SlotCall& c) {
  const uint32_t address = c.arg(1), command = c.arg(2), operation = c.arg(3);
  // The flag is one byte in a 32-bit slot, so only the low byte counts: 0x100 reads as false.
  const bool pec = static_cast<uint8_t>(c.arg(4)) != 0;
  const uint32_t length = c.arg(5), buffer = c.arg(6);
  if (length == 0 || buffer == 0) {
    c.board.violation("SMBus Execute without a length or a buffer");
    return EFI_INVALID_PARAMETER;
  }
  // The first buffer byte is read whatever the operation is, as the board takes the value to write
  // in the same call. The length is passed on but never written back.
  const sim::SmbusAnswer answer =
      c.board.smbusExecute(address, command, operation, pec, c.engine.readU32(length), c.engine.readU8(buffer));
  // Only a byte read changes the guest's buffer.
  if (!EFI_ERROR(answer.status) && operation == EfiSmbusReadByte) c.engine.writeU8(buffer, answer.value);
  return answer.status;
}

constexpr const char* kServices = "PEI service";
// The position of a row is its slot number, which writeTables and slotAt both rely on, so rows
// must keep the table's order. A null handler marks a service with no operation here; its name
// still identifies the slot.
constexpr std::array<Slot, kServiceSlotCount> kServiceSlots = {{
    {kServices, "InstallPpi", nullptr},
    {kServices, "ReInstallPpi", nullptr},
    {kServices, "LocatePpi", &locatePpi},
    {kServices, "NotifyPpi", &notifyPpi},
    {kServices, "GetBootMode", &getBootMode},
    {kServices, "SetBootMode", nullptr},
    {kServices, "GetHobList", nullptr},
    {kServices, "CreateHob", &createHob},
    {kServices, "FfsFindNextVolume", nullptr},
    {kServices, "FfsFindNextFile", nullptr},
    {kServices, "FfsFindSectionData", nullptr},
    {kServices, "InstallPeiMemory", nullptr},
    {kServices, "AllocatePages", nullptr},
    {kServices, "AllocatePool", nullptr},
    {kServices, "CopyMem", nullptr},
    {kServices, "SetMem", &setMem},
    {kServices, "ReportStatusCode", nullptr},
    {kServices, "ResetSystem", nullptr},
    {kServices, "CpuIo", nullptr},
    {kServices, "PciCfg", nullptr},
    {kServices, "FfsFindFileByName", nullptr},
    {kServices, "FfsGetFileInfo", nullptr},
    {kServices, "FfsGetVolumeInfo", nullptr},
    {kServices, "RegisterForShadow", nullptr},
    {kServices, "FindSectionData3", nullptr},
    {kServices, "FfsGetFileInfo2", nullptr},
    {kServices, "ResetSystem2", nullptr},
    {kServices, "FreePages", nullptr},
}};
// The handlers sit where the host's table has their slots.
constexpr bool servesSlot(size_t hostOffset, SlotHandler handler) {
  return kServiceSlots[serviceIndex(hostOffset)].handler == handler;
}
// These fail the build when a row moves, where the guest would otherwise reach another service's
// handler.
static_assert(servesSlot(offsetof(EFI_PEI_SERVICES, LocatePpi), &locatePpi));
static_assert(servesSlot(offsetof(EFI_PEI_SERVICES, NotifyPpi), &notifyPpi));
static_assert(servesSlot(offsetof(EFI_PEI_SERVICES, GetBootMode), &getBootMode));
static_assert(servesSlot(offsetof(EFI_PEI_SERVICES, CreateHob), &createHob));
static_assert(servesSlot(offsetof(EFI_PEI_SERVICES, SetMem), &setMem));

// CpuIo and PciCfg hold PPI pointers, not functions; as natively, NULL.
constexpr std::array<size_t, 2> kPointerSlots = {serviceIndex(offsetof(EFI_PEI_SERVICES, CpuIo)),
                                                 serviceIndex(offsetof(EFI_PEI_SERVICES, PciCfg))};

// A PPI has no table header, so its first function is at offset 0.
constexpr std::array<Slot, 2> kVariableSlots = {{
    {"variable PPI", "GetVariable", &getVariable},
    {"variable PPI", "NextVariableName", nullptr},
}};

constexpr std::array<Slot, 4> kSmbusSlots = {{
    {"SMBus PPI", "Execute", &execute},
    {"SMBus PPI", "ArpDevice", nullptr},
    {"SMBus PPI", "GetArpMap", nullptr},
    {"SMBus PPI", "SmbusNotify", nullptr},
}};

// Ties a run of guest slots to a run of trap addresses and their entries: slot i lies at slots + 4
// * i and holds traps + i. Trap addresses are one byte apart, as they only need to be told apart.
struct TrapTable {
  uint32_t slots;  // guest address of the first slot
  uint32_t traps;
  std::span<const Slot> entries;
};
constexpr TrapTable kTrapTables[] = {
    {layout::kServicesTable + 24, layout::kServiceTraps, kServiceSlots},
    {layout::kVariablePpi, layout::kVariableTraps, kVariableSlots},
    {layout::kSmbusPpi, layout::kSmbusTraps, kSmbusSlots},
};
// The trap ranges must not overlap, or slotAt would give an address to the first table that claims
// it.
static_assert(layout::kServiceTraps + kServiceSlotCount <= layout::kVariableTraps);
static_assert(layout::kVariableTraps + kVariableSlots.size() <= layout::kSmbusTraps);
static_assert(layout::kSmbusTraps + kSmbusSlots.size() <= layout::kTrapsEnd);
static_assert(layout::kServicesTable + kServicesTableSize <= layout::kVariablePpi);

// Copies bytes, so the offset need not be aligned. T sets how many are written, which is why
// callers name it for plain numbers. The offset is not checked against the vector's size.
template <typename T>
void put(std::vector<uint8_t>& bytes, size_t offset, T value) {
  std::memcpy(bytes.data() + offset, &value, sizeof value);
}

}  // namespace

// Builds the whole page on the host and loads it into the guest in one step. Fields not set here
// stay zero, among them the last 8 bytes of the services header.
void writeTables(Engine& engine) {
  std::vector<uint8_t> page(layout::kPage, 0);
  const auto at = [](uint32_t address) { return address - layout::kTables; };
  // The guest is handed a pointer to the table's pointer, so this word holds the table's address.
  put<uint32_t>(page, at(layout::kPeiServices), layout::kServicesTable);

  put<uint64_t>(page, at(layout::kServicesTable), PEI_SERVICES_SIGNATURE);
  put<uint32_t>(page, at(layout::kServicesTable) + 8, (1u << 16) | 70u);  // PI 1.70
  put<uint32_t>(page, at(layout::kServicesTable) + 12, kServicesTableSize);
  for (const TrapTable& t : kTrapTables) {
    for (size_t i = 0; i < t.entries.size(); ++i) {
      // LocatePpi is entry 2, so the word 24 + 8 = 32 bytes into the services table holds
      // kServiceTraps + 2.
      put<uint32_t>(page, at(t.slots) + 4 * i, t.traps + static_cast<uint32_t>(i));
    }
  }
  // Must follow the loop above, which has put trap addresses into these two slots as well.
  for (size_t i : kPointerSlots) put<uint32_t>(page, at(layout::kServicesTable) + 24 + 4 * i, 0);

  const EFI_GUID identifier = {0x56e1b0f1, 0x2c47, 0x4d2a, {0x9b, 0x1e, 0x73, 0x4f, 0x0a, 0x51, 0x20, 0x3b}};
  put(page, at(layout::kSmbusPpi) + kIa32SmbusIdentifierOffset, identifier);
  put<uint32_t>(page, at(layout::kTriggerPpi), kTriggerSignature);
  engine.load(layout::kTables, page);
}

// The reverse of writeTables: turns a trap address back into its entry, where kServiceTraps + 2
// gives LocatePpi. An address outside the trap ranges, a gap between two of them included, gives
// null. The entries are constants, so the pointer stays valid.
const Slot* slotAt(uint32_t address) {
  for (const TrapTable& t : kTrapTables) {
    if (address >= t.traps && address - t.traps < t.entries.size()) return &t.entries[address - t.traps];
  }
  return nullptr;
}

}  // namespace velkor::emu
