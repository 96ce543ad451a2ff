// A minimal firmware volume: the volume header with one block-map run, the
// files at 8-byte boundaries, erase polarity 1 and the space after them
// left erased (0xFF) up to a whole number of blocks.
#pragma once

#include <cstdint>
#include <vector>

#include "tools/pack/Bytes.h"

namespace velkor::pack {

// Places each file, already checked with checkFfsFile and with its state
// byte in the positive-polarity form makeFfsFile writes, into a new volume
// with blocks of BlockSize bytes (a power of two, at least 256).
Bytes makeFirmwareVolume(const std::vector<Bytes>& files, std::uint32_t blockSize);

}  // namespace velkor::pack
