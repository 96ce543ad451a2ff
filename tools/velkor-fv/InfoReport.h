// The listing of `velkor-fv info`: every volume with its size and free
// space, every file with its offset, GUID, type, size and user-interface
// name, the a-priori list, and the volumes nested in LZMA-compressed and
// volume-image sections, indented by depth.
#pragma once

#include <string>
#include <vector>

#include "formats/Bytes.h"

namespace velkor::fv {

// One line per item. What cannot be parsed is a FormatError.
std::vector<std::string> describeImage(formats::ByteView image);

}  // namespace velkor::fv
