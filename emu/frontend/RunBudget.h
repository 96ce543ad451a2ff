// What one emulated run may spend, so that it ends in bounded time and
// memory whatever the guest does: instructions in each call and over all
// calls (a guest may register many notifications, each of which loops),
// trace events (port accesses, service calls, debug messages), and bytes
// of guest memory that the services read and write on the guest's behalf.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace velkor::emu {

// The shipped image takes about 11,000 instructions, 150 trace events and
// 2 KiB of guest memory per delivery; the defaults allow a hundred
// deliveries many times over and still end within a second or two.
struct EmulatorLimits {
  uint64_t instructionsPerCall = 2'000'000;
  uint32_t stackBytes = 0x4000;  // a multiple of 4 KiB, at most 192 KiB
  uint64_t instructionsPerRun = 20'000'000;
  uint64_t eventsPerRun = 100'000;
  uint64_t guestBytesPerRun = 4u << 20;
};

class RunBudget {
 public:
  explicit RunBudget(const EmulatorLimits& limits) : limits_(limits) {}

  void startCall() {
    callInstructions_ = 0;
    boundedCall_ = 0;
  }
  uint64_t callInstructions() const { return callInstructions_; }

  // Spends one instruction, or, when that would pass a bound, spends
  // nothing and returns false; instructionBoundReport() tells which bound.
  // An instruction that a debugger holds the run for is counted in the
  // call's instructions but not against the bounds: there the user bounds
  // the run, and once the debugger leaves, the bounds count what runs
  // after. Checked before every instruction the image runs, so kept inline
  // and free of strings.
  bool instruction(bool bounded = true) {
    ++callInstructions_;
    if (!bounded) return true;
    if (boundedCall_ >= limits_.instructionsPerCall || boundedRun_ >= limits_.instructionsPerRun) {
      --callInstructions_;
      return false;
    }
    ++boundedCall_;
    ++boundedRun_;
    return true;
  }
  std::string instructionBoundReport() const;

  // Each spends one unit, or, when that would pass a bound, spends nothing
  // and returns the report of the bound.
  std::optional<std::string> event();
  // `total` is all the guest memory the services have touched so far.
  std::optional<std::string> guestBytes(uint64_t total) const;

 private:
  EmulatorLimits limits_;
  uint64_t callInstructions_ = 0;
  // The instructions counted against the bounds.
  uint64_t boundedCall_ = 0;
  uint64_t boundedRun_ = 0;
  uint64_t events_ = 0;
};

}  // namespace velkor::emu
