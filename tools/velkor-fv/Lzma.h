// LZMA "alone" streams, the data of the LZMA-compressed GUID-defined
// section: 5 bytes of properties, the 64-bit uncompressed size, the data.
#pragma once

#include "tools/velkor-fv/Bytes.h"

namespace velkor::fv {

// The uncompressed bytes; corrupt data, or a result other than the size in
// the header, is an FvError.
Bytes lzmaDecompress(ByteView stream);

// Compresses Data. The header carries the real uncompressed size, as
// firmware decompressors size their output buffer from it.
Bytes lzmaCompress(ByteView data);

}  // namespace velkor::fv
