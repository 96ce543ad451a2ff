// Calls single functions of the firmware image in the emulator, outside
// any board: for routines that make no platform call, such as the format
// engine, called at their link-map address with cdecl argument words on
// the guest stack and their data in a guest data area.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "emu/engine/Engine.h"
#include "emu/image/ModuleImage.h"

namespace velkor::emu {

struct GuestCallOutcome {
  uint32_t eax = 0;
  std::optional<std::string> stopped;  // one line naming the guest EIP, when the call did not return
};

class GuestCall {
 public:
  // Throws ImageError when the image has no link map or cannot be placed.
  explicit GuestCall(ModuleImage image, uint64_t instructionsPerCall = 20'000'000);

  // The guest address of a function named in the link map; ImageError
  // when it is not there.
  uint32_t functionAddress(std::string_view name) const;

  // Copies bytes into the data area and returns their guest address.
  // Throws std::length_error when the area is full.
  uint32_t place(std::span<const uint8_t> bytes);
  // Empties the data area.
  void clearData();

  // Calls the function at `address` with `words` pushed as cdecl does; the
  // call must return with ESP and the callee-saved registers as cdecl
  // keeps them, or it counts as stopped.
  GuestCallOutcome call(uint32_t address, std::span<const uint32_t> words);

  // Guest memory, for reading back what a call wrote.
  std::vector<uint8_t> read(uint32_t address, uint32_t size) const;

  Engine& engine() { return engine_; }
  const ModuleImage& image() const { return image_; }

 private:
  ModuleImage image_;
  uint64_t instructionsPerCall_;
  Engine engine_;
  uint32_t imageSize_ = 0;
  uint32_t dataUsed_ = 0;
};

}  // namespace velkor::emu
