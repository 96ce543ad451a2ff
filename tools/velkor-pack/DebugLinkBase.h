// The base address at which to link the image's debug copy. A link that
// keeps DWARF needs a section header for each of its debug sections, so
// lld-link starts its code further up than in the image; linked that much
// below the image's base, every section lands at the address it has in the
// image, and the code and data come out byte for byte the same.
#pragma once

#include <cstdint>

#include "formats/Bytes.h"

namespace velkor::tools::pack {

// The base for the debug link, from the image and a trial link with DWARF
// at the image's base. The two must hold the same loadable sections, each
// as long (the one ending in the debug directory may be longer) and each
// moved by the same amount; otherwise a FormatError.
std::uint32_t debugLinkBase(formats::ByteView image, formats::ByteView trialDebugLink);

}  // namespace velkor::tools::pack
