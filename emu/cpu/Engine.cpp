// The emulator and its checked guest memory accesses.
#include "emu/cpu/Engine.h"

#include <algorithm>
#include <cstdio>
#include <stdexcept>

namespace velkor::emu {

namespace {

void check(uc_err error, const char* what) {
  if (error != UC_ERR_OK) throw std::runtime_error(std::string("unicorn: ") + what + ": " + uc_strerror(error));
}

// The size is 64 bits wide because fill() and hasAccess() take one that may pass 32 bits. Even a
// 20-digit size gives about 40 characters, so the buffer holds every result.
std::string range(uint32_t address, uint64_t size) {
  char text[64];
  std::snprintf(text, sizeof text, "%llu bytes at 0x%08x", static_cast<unsigned long long>(size), address);
  return text;
}

}  // namespace

Engine::Engine() { check(uc_open(UC_ARCH_X86, UC_MODE_32, &uc_), "cannot open a 32-bit x86 engine"); }

// Members are destroyed after this body, so the records the callbacks point to still exist while
// the library closes.
Engine::~Engine() { uc_close(uc_); }

void Engine::map(uint32_t address, uint32_t size, uint32_t perms) {
  // The cached region list is dropped before the library is asked, so it is listed afresh even if
  // the call below throws.
  regionsKnown_ = false;
  check(uc_mem_map(uc_, address, size, perms), "cannot map guest memory");
}

// The guest works directly on `bytes`, with no copy made, so the caller must keep them alive as
// long as the mapping.
void Engine::mapHost(uint32_t address, uint32_t size, uint32_t perms, void* bytes) {
  regionsKnown_ = false;
  check(uc_mem_map_ptr(uc_, address, size, perms, bytes), "cannot map host memory into the guest");
}

void Engine::unmap(uint32_t address, uint32_t size) {
  regionsKnown_ = false;
  check(uc_mem_unmap(uc_, address, size), "cannot unmap guest memory");
}

void Engine::load(uint32_t address, std::span<const uint8_t> bytes) {
  check(uc_mem_write(uc_, address, bytes.data(), bytes.size()), "cannot write guest memory");
}

const std::vector<uc_mem_region>& Engine::regions() const {
  if (!regionsKnown_) {
    uc_mem_region* listed = nullptr;
    uint32_t count = 0;
    check(uc_mem_regions(uc_, &listed, &count), "cannot list guest memory");
    // The library allocated the list, so it is copied into the cache and then handed back with
    // uc_free.
    regions_.assign(listed, listed + count);
    uc_free(listed);
    regionsKnown_ = true;
  }
  return regions_;
}

// A range may span several regions, listed in any order, if each grants all of `perms`. With
// regions 0x1000-0x1FFF and 0x2000-0x2FFF, 0x20 bytes from 0x1FF0 move `at` to 0x2000, then to
// 0x3000, past the end at 0x2010. A pass that finds no region ends the loop with false.
bool Engine::hasAccess(uint32_t address, uint64_t size, uint32_t perms) const {
  if (size == 0) return true;
  const std::vector<uc_mem_region>& mapped = regions();
  uint64_t at = address;
  const uint64_t end = at + size;
  bool covered = true;
  while (covered && at < end) {
    covered = false;
    for (const uc_mem_region& region : mapped) {
      if (at >= region.begin && at <= region.end && (region.perms & perms) == perms) {
        // `end` is the region's last byte, not the one after it, hence the + 1.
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
  observed(address, size, false);
  check(uc_mem_read(uc_, address, bytes, size), "cannot read guest memory");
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
  // The top byte is cast to unsigned because a value of 0x80 or more shifted by 24 does not fit an
  // int. Bytes 78 56 34 12 give 0x12345678.
  return b[0] | b[1] << 8 | b[2] << 16 | static_cast<uint32_t>(b[3]) << 24;
}

void Engine::write(uint32_t address, std::span<const uint8_t> bytes) {
  if (!hasAccess(address, bytes.size(), UC_PROT_WRITE)) {
    throw GuestFault{range(address, bytes.size()) + " are not writable guest memory"};
  }
  guestBytes_ += bytes.size();
  if (!bytes.empty()) load(address, bytes);
  // Told after the bytes are stored, so an observer that looks at the memory finds the new values;
  // reads are told before the copy.
  observed(address, bytes.size(), true);
}

void Engine::writeU8(uint32_t address, uint8_t value) { write(address, std::span(&value, 1)); }

void Engine::writeU32(uint32_t address, uint32_t value) {
  const uint8_t b[4] = {static_cast<uint8_t>(value), static_cast<uint8_t>(value >> 8),
                        static_cast<uint8_t>(value >> 16), static_cast<uint8_t>(value >> 24)};
  write(address, b);
}

// The whole range is checked before the first byte changes, so a refused fill leaves memory as it
// was. The observer hears of one access, however many chunks it took.
void Engine::fill(uint32_t address, uint64_t size, uint8_t value) {
  if (!hasAccess(address, size, UC_PROT_WRITE))
    throw GuestFault{range(address, size) + " are not writable guest memory"};
  guestBytes_ += size;
  const std::vector<uint8_t> chunk(0x1000, value);
  for (uint64_t done = 0; done < size; done += chunk.size()) {
    // The last chunk is cut to what remains: 0x2800 bytes go as 0x1000, 0x1000 and 0x800.
    const uint64_t n = std::min<uint64_t>(chunk.size(), size - done);
    load(static_cast<uint32_t>(address + done), std::span(chunk.data(), n));
  }
  observed(address, size, true);
}

void Engine::forgetCode(uint32_t address, uint64_t size) {
  if (size == 0) return;
  // The library takes a start and an exclusive end, computed in 64 bits so that a range up to 4
  // GiB keeps its end above its start.
  check(uc_ctl_remove_cache(uc_, static_cast<uint64_t>(address), static_cast<uint64_t>(address) + size),
        "cannot drop translated code");
}

uint32_t Engine::reg(int id) const {
  uint32_t value = 0;
  check(uc_reg_read(uc_, id, &value), "cannot read a register");
  return value;
}

void Engine::setReg(int id, uint32_t value) { check(uc_reg_write(uc_, id, &value), "cannot write a register"); }

}  // namespace velkor::emu
