// The 32-bit x86 CPU emulator (unicorn) with the memory operations the
// front-end needs. Accesses made on the guest's behalf, through pointers
// the module passed, are checked against the mapping and its protection
// and end the run with a GuestFault instead of touching anything else.
#pragma once

#include <unicorn/unicorn.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace velkor::emu {

// Thrown by host code that works for a hook; the hook ends the run with
// `what` as the report.
struct GuestFault {
  std::string what;
};

class Engine {
 public:
  Engine();
  ~Engine();
  Engine(const Engine&) = delete;
  Engine& operator=(const Engine&) = delete;

  uc_engine* uc() const { return uc_; }

  // Setting up the guest; a failure is a fault of this program, thrown as
  // std::runtime_error.
  void map(uint32_t address, uint32_t size, uint32_t perms);
  void mapHost(uint32_t address, uint32_t size, uint32_t perms, void* bytes);
  // Readable and writable guest memory, never executable, whose bytes live
  // in `bytes` (which must outlive the engine) and which the guest reaches
  // through callbacks. The CPU library takes a slow path with heap
  // allocations on every guest store to its own memory, and the callbacks
  // cost a fraction of that: for the stack, where most stores go.
  void mapThroughCallbacks(uint32_t address, uint32_t size, uint8_t* bytes);
  void unmap(uint32_t address, uint32_t size);
  // Writes guest memory as it is, whatever its protection.
  void load(uint32_t address, std::span<const uint8_t> bytes);
  // Reads guest memory as it is, whatever its protection; false when part
  // of it is not mapped.
  bool peek(uint32_t address, std::span<uint8_t> bytes) const;

  // On the guest's behalf: GuestFault unless the whole range is mapped with
  // read (or write) permission.
  std::vector<uint8_t> read(uint32_t address, uint32_t size) const;
  uint8_t readU8(uint32_t address) const;
  uint32_t readU32(uint32_t address) const;
  void write(uint32_t address, std::span<const uint8_t> bytes);
  void writeU8(uint32_t address, uint8_t value);
  void writeU32(uint32_t address, uint32_t value);
  void fill(uint32_t address, uint64_t size, uint8_t value);
  bool hasAccess(uint32_t address, uint64_t size, uint32_t perms) const;
  // Bytes read, written and filled on the guest's behalf so far.
  uint64_t guestBytesTouched() const { return guestBytes_; }
  // Counts them from zero again, for a new run on the same engine.
  void restartGuestBytes() { guestBytes_ = 0; }
  // Or from where a snapshot of the run had them.
  void setGuestBytesTouched(uint64_t bytes) { guestBytes_ = bytes; }

  uint32_t reg(int id) const;
  void setReg(int id, uint32_t value);

  // Told of each access made on the guest's behalf (address, size, whether
  // a write), for a debugger's watchpoints.
  using AccessObserver = std::function<void(uint32_t, uint64_t, bool)>;
  void observeAccesses(AccessObserver observer) { observer_ = std::move(observer); }

  // Guest bytes that the board wrote itself, in memory it shares with the
  // guest, told to the observer like the accesses above.
  void boardWrote(uint32_t address, uint64_t size) const { observed(address, size, true); }

  // Drops the translations of guest code in [address, address + size), so
  // that bytes written there run as written.
  void forgetCode(uint32_t address, uint64_t size);

 private:
  // The checked read behind read(), readU8() and readU32().
  void readInto(uint32_t address, uint8_t* bytes, uint32_t size) const;
  const std::vector<uc_mem_region>& regions() const;

  void observed(uint32_t address, uint64_t size, bool write) const {
    if (observer_ && size != 0) observer_(address, size, write);
  }

  // Memory mapped through callbacks, and the bytes behind it.
  struct CallbackMemory {
    uint32_t address;
    uint32_t size;
    uint8_t* bytes;
  };
  static uint64_t callbackRead(uc_engine* uc, uint64_t offset, unsigned size, void* memory);
  static void callbackWrite(uc_engine* uc, uint64_t offset, unsigned size, uint64_t value, void* memory);
  // How many of the `size` bytes from `address` lie in one piece: in one
  // callback memory, set in `memory`, or outside all of them (nullptr).
  size_t pieceAt(uint32_t address, size_t size, const CallbackMemory*& memory) const;

  uc_engine* uc_ = nullptr;
  std::vector<std::unique_ptr<CallbackMemory>> callbackMemory_;
  mutable uint64_t guestBytes_ = 0;
  // Where reg() has the library write: a local whose address the library
  // took would cost a fake frame on every read under AddressSanitizer's
  // stack-use-after-return check, and ESP is read for every instruction.
  mutable uint32_t regRead_ = 0;
  // The guest's mappings as unicorn lists them, kept between changes, as
  // every access on the guest's behalf checks them.
  mutable std::vector<uc_mem_region> regions_;
  mutable bool regionsKnown_ = false;
  AccessObserver observer_;
};

}  // namespace velkor::emu
