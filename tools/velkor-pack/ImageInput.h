// The images velkor-pack puts into FFS files: PE32 or TE, as an FFS file
// holds them.
#pragma once

#include <cstdint>
#include <string>

#include "formats/Bytes.h"

namespace velkor::tools::pack {

// An image as an FFS file holds it: its section type, PE32 or TE, where the
// image's base lies from the start of the section's data (before it, for a
// TE image, whose stripped headers are gone), and the alignment its
// sections need (0 for a TE image, which does not record it).
struct ImageSection {
  std::uint8_t type = 0;
  std::int64_t baseOffset = 0;
  std::uint32_t sectionAlignment = 0;
};

// The image parsed whole; anything but a PE32 or TE image is a FormatError
// naming `source`.
ImageSection imageSection(formats::ByteView image, const std::string& source);

}  // namespace velkor::tools::pack
