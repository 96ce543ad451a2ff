// The listing of `velkor-fv info`: every volume with its size and free
// space, every file with its offset, GUID, type, size and user-interface
// name, the a-priori list, and the volumes nested in LZMA-compressed and
// volume-image sections, indented by depth.
#pragma once

#include <string>

#include "formats/Bytes.h"

namespace velkor::fv {

// The listing, one line per item. What cannot be parsed is a FormatError.
std::string describeImage(formats::ByteView image);

// The same walk without the listing, for checking an image whole.
void checkImage(formats::ByteView image);

}  // namespace velkor::fv
