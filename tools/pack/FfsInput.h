// The checks velkor-pack makes of the files it is given and of what it
// writes: FFS files as a volume writer takes them, and PE32 or TE images
// as an FFS file holds them.
#pragma once

#include <cstdint>
#include <string>

#include "formats/Bytes.h"

namespace velkor::pack {

// Checks a file as a volume writer would before placing it: a whole header,
// a size field that matches the data, both checksums, and the state "header
// and data valid" in the erase-polarity-0 form. Otherwise a FormatError
// naming `source`.
void checkFfsFile(formats::ByteView file, const std::string& source);

// The section type for the image, PE32 or TE, after parsing it whole;
// anything else is a FormatError naming `source`.
std::uint8_t imageSectionType(formats::ByteView image, const std::string& source);

}  // namespace velkor::pack
