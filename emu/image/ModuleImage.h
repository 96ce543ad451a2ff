// The module image as the emulator runs it: the loaded PE32 and, from
// its link map, where the debug-text observer is and the names of the
// functions, for reports.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "emu/image/LinkMap.h"
#include "emu/image/ImageLoader.h"

namespace velkor::emu {

struct ModuleImage {
  LoadedImage pe;
  std::optional<LinkMap> map;
  std::optional<uint32_t> observerRva;  // ObserveDebugText, whose argument is each message

  // "VelkorPeiInit+0x23", or "image+0x243" without a symbol for it.
  std::string describe(uint32_t rva) const;
};

// Reads the image and its map, and checks that they belong together (the
// map's _ModuleEntryPoint is the image's entry point) and that the map
// names ObserveDebugText in the image's code. Throws ImageError.
ModuleImage loadModuleImage(const std::string& efiPath, const std::string& mapPath);

// Where lld-link puts the map of an image: the same path ending in ".map".
std::string mapPathFor(const std::string& efiPath);

}  // namespace velkor::emu
