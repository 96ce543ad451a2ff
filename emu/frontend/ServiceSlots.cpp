// The guest's tables and the board operations behind their slots.
#include "emu/frontend/ServiceSlots.h"

#include <array>
#include <cstddef>
#include <cstring>
#include <span>

#include "emu/engine/GuestLayout.h"
#include "platform/PeiTables.h"

namespace velkor::emu {

namespace {

// The 32-bit tables keep the PI order of the slot lists, one 4-byte slot
// each, the services' after their 24-byte header.
constexpr uint32_t kTableHeaderSize = 24;
// Guest pointers are 4 bytes whatever the host's pointer size, so guest offsets come from a slot's
// index, not from its offset in the host's struct.
constexpr uint32_t kGuestSlotSize = 4;
constexpr uint32_t kServicesTableSize = kTableHeaderSize + kGuestSlotSize * PEI_SLOT_COUNT(mPeiServiceSlots);
constexpr uint32_t kSmbusIdentifierOffset = kGuestSlotSize * PEI_SLOT_COUNT(mSmbusPpiSlots);
static_assert(sizeof(EFI_TABLE_HEADER) == kTableHeaderSize);
static_assert(sizeof(EFI_GUID) == 16);

// Stored low byte first, so guest memory reads T, R, I, G in address order.
constexpr uint32_t kTriggerSignature = 0x47495254;  // "TRIG"
constexpr uint32_t kNotifyDescriptorSize = 12;      // Flags, Guid, Notify
constexpr size_t kMaxNameLength = 1024;

EFI_GUID readGuid(const Engine& engine, uint32_t address) {
  const std::vector<uint8_t> bytes = engine.read(address, sizeof(EFI_GUID));
  EFI_GUID guid;
  std::memcpy(&guid, bytes.data(), sizeof guid);
  return guid;
}

// A null pointer becomes an empty optional instead of a read at address 0, which leaves the status
// for a missing GUID to the board.
std::optional<EFI_GUID> guidAt(const Engine& engine, uint32_t address) {
  if (address == 0) return std::nullopt;
  return readGuid(engine, address);
}

// Reads 16-bit units up to the terminator, which must be among the first 1024, so the longest name
// accepted has 1023 characters. The bound ends the loop on guest memory that holds no zero unit.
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

// Argument 0 is the services pointer and is skipped here, as in the other services that take one.
// The descriptor pointer only tells the board whether the caller passed one; nothing is written
// through it.
std::optional<uint32_t> locatePpi(SlotCall& c) {
  const uint32_t guid = c.arg(1), instance = c.arg(2), descriptor = c.arg(3), ppi = c.arg(4);
  const sim::LocatedPpi located = c.board.locatePpi(guidAt(c.engine, guid), instance, descriptor != 0, ppi != 0);
  if (located.ppi) c.engine.writeU32(ppi, static_cast<uint32_t>(*located.ppi));
  return located.status;
}

std::optional<uint32_t> notifyPpi(SlotCall& c) {
  const uint32_t list = c.arg(1);
  // The board asks for descriptors by index through this callback, so it decides how far the list
  // is read. Descriptor 2 starts at list + 24, with its GUID pointer at list + 28 and its notify
  // function at list + 32.
  return c.board.notifyPpiList(list != 0, [&c, list](unsigned i) {
    const uint32_t d = list + kNotifyDescriptorSize * i;
    const std::optional<EFI_GUID> guid = guidAt(c.engine, c.engine.readU32(d + 4));
    return sim::NotifyRegistration{c.engine.readU32(d), guid.value_or(EFI_GUID{}), d, c.engine.readU32(d + 8),
                                   guid.has_value()};
  });
}

std::optional<uint32_t> getBootMode(SlotCall& c) {
  const uint32_t mode = c.arg(1);
  const sim::BootModeAnswer answer = c.board.getBootMode(mode != 0);
  if (answer.mode) c.engine.writeU32(mode, *answer.mode);
  return answer.status;
}

std::optional<uint32_t> createHob(SlotCall& c) {
  // A UINT16 argument takes a whole 4-byte stack slot, of which only the low half is the value.
  const auto type = static_cast<uint16_t>(c.arg(1));
  const auto length = static_cast<uint16_t>(c.arg(2));
  const uint32_t hob = c.arg(3);
  const sim::CreatedHob created = c.board.createHob(type, length, hob != 0);
  if (created.offset) {
    if (const std::optional<sim::HobView> made = c.board.hobMemory().hobAt(*created.offset)) {
      // The board built this HOB itself, not through an engine write, so the engine is told which
      // guest range changed.
      c.engine.boardWrote(layout::kHobMemory + made->offset, made->length);
    }
    c.engine.writeU32(hob, layout::kHobMemory + *created.offset);
  }
  return created.status;
}

std::optional<uint32_t> setMem(SlotCall& c) {
  // SetMem takes no services pointer, so its arguments start at index 0.
  const uint32_t buffer = c.arg(0), size = c.arg(1);
  const auto value = static_cast<uint8_t>(c.arg(2));
  std::optional<uint32_t> hobOffset;
  // The lower bound is tested first because the unsigned subtraction would wrap for a buffer below
  // the HOB memory. Only the start is placed here; the board gets the size along with the offset.
  if (buffer >= layout::kHobMemory && buffer - layout::kHobMemory < sim::HobMemory::kSize) {
    hobOffset = buffer - layout::kHobMemory;
  }
  // The board rules on the fill before any guest byte changes. SetMem is VOID, so no EAX value is
  // returned either way.
  if (c.board.setMem(hobOffset, size, value)) c.engine.fill(buffer, size, value);
  return std::nullopt;
}

std::optional<uint32_t> getVariable(SlotCall& c) {
  const uint32_t name = c.arg(1), guid = c.arg(2), attributes = c.arg(3), size = c.arg(4), data = c.arg(5);
  // Name, GUID and incoming size are read from the guest before the board is asked; null pointers
  // arrive as empty optionals or false flags.
  const sim::GetVariableAnswer answer = c.board.getVariable({
      .name = name != 0 ? std::optional(readName(c.engine, name)) : std::nullopt,
      .guid = guidAt(c.engine, guid),
      .hasAttributes = attributes != 0,
      .size = size != 0 ? std::optional<uint64_t>(c.engine.readU32(size)) : std::nullopt,
      .hasData = data != 0,
  });
  // Each output is written only if the board supplied it, independently of the status, so an
  // answer can carry a size without data.
  if (answer.data != nullptr) c.engine.write(data, *answer.data);
  if (answer.attributes) c.engine.writeU32(attributes, *answer.attributes);
  if (answer.size) c.engine.writeU32(size, static_cast<uint32_t>(*answer.size));
  return answer.status;
}

// Argument 0 is the PPI itself. PEC is a one-byte BOOLEAN, so only the low byte of its slot
// counts: 0x100 is false. The buffer's first byte is read whatever the operation, and at most one
// byte is written back.
std::optional<uint32_t> execute(SlotCall& c) {
  const uint32_t length = c.arg(5), buffer = c.arg(6);
  const sim::SmbusAnswer answer = c.board.smbusExecute({
      .address = c.arg(1),
      .command = c.arg(2),
      .operation = c.arg(3),
      .pec = static_cast<uint8_t>(c.arg(4)) != 0,
      .length = length != 0 ? std::optional<uint64_t>(c.engine.readU32(length)) : std::nullopt,
      .buffer = buffer != 0 ? std::optional(c.engine.readU8(buffer)) : std::nullopt,
  });
  if (answer.byte) c.engine.writeU8(buffer, *answer.byte);
  return answer.status;
}

// The slots the module uses, by their place in the host's table; every
// other slot is unused.
constexpr SlotHandler serviceHandler(size_t offset) {
  if (offset == offsetof(EFI_PEI_SERVICES, LocatePpi)) return &locatePpi;
  if (offset == offsetof(EFI_PEI_SERVICES, NotifyPpi)) return &notifyPpi;
  if (offset == offsetof(EFI_PEI_SERVICES, GetBootMode)) return &getBootMode;
  if (offset == offsetof(EFI_PEI_SERVICES, CreateHob)) return &createHob;
  if (offset == offsetof(EFI_PEI_SERVICES, SetMem)) return &setMem;
  return nullptr;
}
constexpr SlotHandler variableHandler(size_t offset) {
  return offset == offsetof(EFI_PEI_READ_ONLY_VARIABLE2_PPI, GetVariable) ? &getVariable : nullptr;
}
constexpr SlotHandler smbusHandler(size_t offset) {
  return offset == offsetof(EFI_PEI_SMBUS2_PPI, Execute) ? &execute : nullptr;
}

// Keeps the order of the host's list, so index i names the same function in the host list, the
// guest table and the trap range. The host offset serves only to find the handler.
template <size_t N>
constexpr std::array<Slot, N> guestSlots(const char* table, const PEI_TABLE_SLOT (&slots)[N],
                                         SlotHandler (*handlerAt)(size_t)) {
  std::array<Slot, N> out{};
  for (size_t i = 0; i < N; ++i) {
    out[i] = {table, slots[i].Name, slots[i].Kind, handlerAt(slots[i].Offset)};
  }
  return out;
}

constexpr auto kServiceSlots = guestSlots("PEI service", mPeiServiceSlots, &serviceHandler);
constexpr auto kVariableSlots = guestSlots("variable PPI", mVariablePpiSlots, &variableHandler);
constexpr auto kSmbusSlots = guestSlots("SMBus PPI", mSmbusPpiSlots, &smbusHandler);

// Slot i lies at slots + 4 * i and holds the address traps + i: traps are one byte apart, slots
// four.
struct TrapTable {
  uint32_t slots;  // guest address of the first slot
  uint32_t traps;
  std::span<const Slot> entries;
};
constexpr TrapTable kTrapTables[] = {
    {layout::kServicesTable + kTableHeaderSize, layout::kServiceTraps, kServiceSlots},
    {layout::kVariablePpi, layout::kVariableTraps, kVariableSlots},
    {layout::kSmbusPpi, layout::kSmbusTraps, kSmbusSlots},
};
// The trap ranges must not overlap, or slotAt would answer with the slot of whichever table comes
// first.
static_assert(layout::kServiceTraps + kServiceSlots.size() <= layout::kVariableTraps);
static_assert(layout::kVariableTraps + kVariableSlots.size() <= layout::kSmbusTraps);
static_assert(layout::kSmbusTraps + kSmbusSlots.size() <= layout::kTrapsEnd);
static_assert(layout::kServicesTable + kServicesTableSize <= layout::kVariablePpi);

// The width written is that of T, so callers spell it out for integers. The offset is not checked:
// the value must fit inside the buffer.
template <typename T>
void put(std::vector<uint8_t>& bytes, size_t offset, T value) {
  std::memcpy(bytes.data() + offset, &value, sizeof value);
}

}  // namespace

// Composes the tables in a host buffer and loads it in one go, so every table address used here
// must lie within the page that starts at kTables.
void writeTables(Engine& engine) {
  std::vector<uint8_t> page(layout::kPage, 0);
  const auto at = [](uint32_t address) { return address - layout::kTables; };
  put<uint32_t>(page, at(layout::kPeiServices), layout::kServicesTable);

  // Signature at 0, revision at 8 and size at 12 of the header; the size covers the service slots
  // too, and the remaining header fields stay zero.
  put<uint64_t>(page, at(layout::kServicesTable), PEI_SERVICES_SIGNATURE);
  put<uint32_t>(page, at(layout::kServicesTable) + 8, PEI_SERVICES_REVISION);
  put<uint32_t>(page, at(layout::kServicesTable) + 12, kServicesTableSize);
  // Function slots point at their traps; CpuIo and PciCfg stay NULL, as
  // natively.
  for (const TrapTable& t : kTrapTables) {
    for (size_t i = 0; i < t.entries.size(); ++i) {
      // A skipped pointer slot still uses up its index, so the slots after it keep their places
      // and trap numbers.
      if (t.entries[i].kind == PeiSlotPointer) continue;
      // For the services, i = 2 puts kServiceTraps + 2 at offset 24 + 8 = 32 of the table.
      put<uint32_t>(page, at(t.slots) + kGuestSlotSize * i, t.traps + static_cast<uint32_t>(i));
    }
  }

  // The identifier is data, not a function, so it gets no trap and follows the last function slot.
  put(page, at(layout::kSmbusPpi) + kSmbusIdentifierOffset, VelkorSmbusControllerIdentifier);
  put<uint32_t>(page, at(layout::kTriggerPpi), kTriggerSignature);
  engine.load(layout::kTables, page);
}

// The inverse of the slot filling in writeTables: kVariableTraps + 1 gives the second variable PPI
// entry. The result points into constant tables and stays valid for the whole program. Its handler
// may still be null, for an unused slot.
const Slot* slotAt(uint32_t address) {
  for (const TrapTable& t : kTrapTables) {
    if (address >= t.traps && address - t.traps < t.entries.size()) return &t.entries[address - t.traps];
  }
  return nullptr;
}

}  // namespace velkor::emu
