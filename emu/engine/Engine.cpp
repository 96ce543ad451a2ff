// The emulator and its checked guest memory accesses.
#include "emu/engine/Engine.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <stdexcept>

namespace velkor::emu {

namespace {

// Wraps the CPU library so that guest memory is reached by two routes. load() and peek() copy
// bytes whatever their protection, going piece by piece through pieceAt() because callback memory
// is copied directly and the rest through the library. read(), write(), fill() and their variants
// first ask hasAccess(), throw GuestFault when the range fails, and otherwise count the bytes and
// tell the observer. The list of mappings behind that check is cached, so whatever changes a
// mapping must clear regionsKnown_.
[[noreturn, gnu::noinline]] void fail(uc_err error, const char* what) {
  throw std::runtime_error(std::string("unicorn: ") + what + ": " + uc_strerror(error));
}

// The report is made in a function of its own, so that the register
// reads, made for every instruction, keep no strings in their frames.
void check(uc_err error, const char* what) {
  if (error != UC_ERR_OK) [[unlikely]] fail(error, what);
}

std::string range(uint32_t address, uint64_t size) {
  char text[64];
  std::snprintf(text, sizeof text, "%llu bytes at 0x%08x", static_cast<unsigned long long>(size), address);
  return text;
}

}  // namespace

Engine::Engine() { check(uc_open(UC_ARCH_X86, UC_MODE_32, &uc_), "cannot open a 32-bit x86 engine"); }

Engine::~Engine() { uc_close(uc_); }

void Engine::map(uint32_t address, uint32_t size, uint32_t perms) {
  regionsKnown_ = false;
  check(uc_mem_map(uc_, address, size, perms), "cannot map guest memory");
}

void Engine::mapHost(uint32_t address, uint32_t size, uint32_t perms, void* bytes) {
  regionsKnown_ = false;
  check(uc_mem_map_ptr(uc_, address, size, perms, bytes), "cannot map host memory into the guest");
}

void Engine::mapThroughCallbacks(uint32_t address, uint32_t size, uint8_t* bytes) {
  regionsKnown_ = false;
  // The library is given this record's address for its callbacks, so each record has a heap
  // allocation of its own: it stays put when the vector grows.
  auto memory = std::make_unique<CallbackMemory>(CallbackMemory{address, size, bytes});
  check(uc_mmio_map(uc_, address, size, &callbackRead, memory.get(), &callbackWrite, memory.get()),
        "cannot map guest memory through callbacks");
  callbackMemory_.push_back(std::move(memory));
}

// The CPU library hands each access to the callbacks whole, within the
// mapping, 1 to 8 bytes at a time, little-endian as the guest is.
uint64_t Engine::callbackRead(uc_engine*, uint64_t offset, unsigned size, void* memory) {
  const uint8_t* at = static_cast<CallbackMemory*>(memory)->bytes + offset;
  uint64_t value = 0;
  // The byte at the lowest address is the least significant: bytes 34 12 read with size 2 give
  // 0x1234.
  for (unsigned i = 0; i < size; ++i) value |= static_cast<uint64_t>(at[i]) << 8 * i;
  return value;
}

void Engine::callbackWrite(uc_engine*, uint64_t offset, unsigned size, uint64_t value, void* memory) {
  uint8_t* at = static_cast<CallbackMemory*>(memory)->bytes + offset;
  for (unsigned i = 0; i < size; ++i) at[i] = static_cast<uint8_t>(value >> 8 * i);
}

// With callback memory at 0x40000, a request for 0x20 bytes at 0x3FFF0 is cut at 0x40000 and gives
// 0x10 with a null `memory`. The caller's next round starts at 0x40000 and gets the other 0x10
// with the record.
size_t Engine::pieceAt(uint32_t address, size_t size, const CallbackMemory*& memory) const {
  uint64_t end = static_cast<uint64_t>(address) + size;
  memory = nullptr;
  for (const auto& m : callbackMemory_) {
    if (address >= m->address && address - m->address < m->size) {
      memory = m.get();
      return std::min<uint64_t>(end, static_cast<uint64_t>(m->address) + m->size) - address;
    }
    if (m->address > address && m->address < end) end = m->address;
  }
  return end - address;
}

void Engine::unmap(uint32_t address, uint32_t size) {
  regionsKnown_ = false;
  check(uc_mem_unmap(uc_, address, size), "cannot unmap guest memory");
  std::erase_if(callbackMemory_, [&](const auto& memory) { return memory->address == address; });
}

// Callback memory is copied directly: the CPU library does not read it.
void Engine::load(uint32_t address, std::span<const uint8_t> bytes) {
  while (!bytes.empty()) {
    const CallbackMemory* memory = nullptr;
    // Never 0 while bytes remain, so the loop always advances.
    const size_t n = pieceAt(address, bytes.size(), memory);
    if (memory != nullptr) {
      std::memcpy(memory->bytes + (address - memory->address), bytes.data(), n);
    } else {
      check(uc_mem_write(uc_, address, bytes.data(), n), "cannot write guest memory");
    }
    address += static_cast<uint32_t>(n);
    bytes = bytes.subspan(n);
  }
}

bool Engine::peek(uint32_t address, std::span<uint8_t> bytes) const {
  while (!bytes.empty()) {
    const CallbackMemory* memory = nullptr;
    const size_t n = pieceAt(address, bytes.size(), memory);
    if (memory != nullptr) {
      std::memcpy(bytes.data(), memory->bytes + (address - memory->address), n);
    } else if (uc_mem_read(uc_, address, bytes.data(), n) != UC_ERR_OK) {
      return false;
    }
    address += static_cast<uint32_t>(n);
    bytes = bytes.subspan(n);
  }
  return true;
}

const std::vector<uc_mem_region>& Engine::regions() const {
  if (!regionsKnown_) {
    uc_mem_region* listed = nullptr;
    uint32_t count = 0;
    check(uc_mem_regions(uc_, &listed, &count), "cannot list guest memory");
    regions_.assign(listed, listed + count);
    // The library allocates the list, so it must be released with the library's own function once
    // copied.
    uc_free(listed);
    regionsKnown_ = true;
  }
  return regions_;
}

// Walks from the start of the range to its end, one region at a time, so a range may span
// neighbouring regions if each has every permission asked for. An empty range passes at any
// address.
bool Engine::hasAccess(uint32_t address, uint64_t size, uint32_t perms) const {
  if (size == 0) return true;
  const std::vector<uc_mem_region>& mapped = regions();
  uint64_t at = address;
  // Kept in 64 bits: 0x20 bytes at 0xFFFFFFF0 end at 0x100000010 rather than wrapping to a small
  // address.
  const uint64_t end = at + size;
  bool covered = true;
  while (covered && at < end) {
    covered = false;
    for (const uc_mem_region& region : mapped) {
      if (at >= region.begin && at <= region.end && (region.perms & perms) == perms) {
        // region.end is the region's last byte, so the next one to cover is one further. The scan
        // then starts over, which lets the regions be listed in any order.
        at = region.end + 1;
        covered = true;
        break;
      }
    }
  }
  return covered;
}

void Engine::readInto(uint32_t address, uint8_t* bytes, uint32_t size) const {
  if (!hasAccess(address, size, UC_PROT_READ))
    throw GuestFault{range(address, size) + " are not readable guest memory"};
  guestBytes_ += size;
  // A read is reported before the bytes are fetched, whereas write() and fill() report after
  // storing, when an observer can already see the new contents.
  observed(address, size, false);
  if (!peek(address, std::span(bytes, size))) throw std::runtime_error("unicorn: cannot read guest memory");
}

std::vector<uint8_t> Engine::read(uint32_t address, uint32_t size) const {
  std::vector<uint8_t> bytes(size);
  readInto(address, bytes.data(), size);
  return bytes;
}

uint8_t Engine::readU8(uint32_t address) const {
  uint8_t byte = 0;
  readInto(address, &byte, 1);
  return byte;
}

uint32_t Engine::readU32(uint32_t address) const {
  uint8_t b[4] = {};
  readInto(address, b, sizeof b);
  // The top byte is widened to unsigned first, as shifting a value of 0x80 or more by 24 would not
  // fit a signed int.
  return b[0] | b[1] << 8 | b[2] << 16 | static_cast<uint32_t>(b[3]) << 24;
}

void Engine::write(uint32_t address, std::span<const uint8_t> bytes) {
  if (!hasAccess(address, bytes.size(), UC_PROT_WRITE)) {
    throw GuestFault{range(address, bytes.size()) + " are not writable guest memory"};
  }
  guestBytes_ += bytes.size();
  if (!bytes.empty()) load(address, bytes);
  observed(address, bytes.size(), true);
}

void Engine::writeU8(uint32_t address, uint8_t value) { write(address, std::span(&value, 1)); }

void Engine::writeU32(uint32_t address, uint32_t value) {
  const uint8_t b[4] = {static_cast<uint8_t>(value), static_cast<uint8_t>(value >> 8),
                        static_cast<uint8_t>(value >> 16), static_cast<uint8_t>(value >> 24)};
  write(address, b);
}

// Checks the whole range before storing anything, so a fill that fails leaves memory unchanged. It
// then copies a one-page chunk repeatedly: 0x1800 bytes go as 0x1000 and 0x800.
void Engine::fill(uint32_t address, uint64_t size, uint8_t value) {
  if (!hasAccess(address, size, UC_PROT_WRITE))
    throw GuestFault{range(address, size) + " are not writable guest memory"};
  guestBytes_ += size;
  const std::vector<uint8_t> chunk(0x1000, value);
  for (uint64_t done = 0; done < size; done += chunk.size()) {
    const uint64_t n = std::min<uint64_t>(chunk.size(), size - done);
    load(static_cast<uint32_t>(address + done), std::span(chunk.data(), n));
  }
  observed(address, size, true);
}

void Engine::forgetCode(uint32_t address, uint64_t size) {
  if (size == 0) return;
  // The library takes an exclusive end, computed in 64 bits so that a range up to the top of the
  // address space does not wrap.
  check(uc_ctl_remove_cache(uc_, static_cast<uint64_t>(address), static_cast<uint64_t>(address) + size),
        "cannot drop translated code");
}

// The library writes only a register's own bytes: a segment register's
// two would leave the rest of the last value read.
uint32_t Engine::reg(int id) const {
  regRead_ = 0;
  check(uc_reg_read(uc_, id, &regRead_), "cannot read a register");
  return regRead_;
}

void Engine::setReg(int id, uint32_t value) { check(uc_reg_write(uc_, id, &value), "cannot write a register"); }

}  // namespace velkor::emu
