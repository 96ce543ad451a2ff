// PE32 to TE: the PE headers are replaced by the 40-byte TE header and the
// section table and section data are kept byte for byte, so a TE image of a
// PE whose sections lie at file offsets equal to their addresses runs in
// place exactly as the PE would.
#pragma once

#include "tools/pack/Bytes.h"

namespace velkor::pack {

// Converts a PE32 image. An image whose sections do not lie at file offsets
// equal to their addresses, or that has a data directory a TE header cannot
// carry (anything but base relocations and debug), is a PackError.
Bytes convertPeToTe(ByteView peFile);

}  // namespace velkor::pack
