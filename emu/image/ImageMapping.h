// Placing the PE32 image in guest memory at layout::kImage, relocated for
// that address, each page with the permissions its sections ask for.
#pragma once

#include <cstdint>

#include "emu/engine/Engine.h"
#include "emu/image/ImageLoader.h"

namespace velkor::emu {

// Returns the bytes mapped, whole pages. Throws ImageError when the image
// cannot run there.
uint32_t mapImage(Engine& engine, const LoadedImage& pe);

}  // namespace velkor::emu
