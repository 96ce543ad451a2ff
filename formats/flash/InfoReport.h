// The listing of `velkor-fv info`: every volume with its size and free
// space, every file with its offset, GUID, type, size and user-interface
// name, the a-priori list, and the volumes nested in LZMA-compressed and
// volume-image sections, indented by depth.
#pragma once

#include <string>

#include <nlohmann/json.hpp>

#include "formats/Bytes.h"

namespace velkor::fv {

// The listing, one line per item. What cannot be parsed is a FormatError.
std::string describeImage(formats::ByteView image);

// The version of the JSON description's shape (schema/flash-image.schema.json).
inline constexpr int kImageJsonFormat = 1;

// The same as data: the volumes with their files, each file's sections
// (nested volumes and LZMA sections within them) and a-priori entries, and
// the stretches of the image that are no volume.
nlohmann::ordered_json describeImageJson(formats::ByteView image);

// The same walk without the listing, for checking an image whole.
void checkImage(formats::ByteView image);

// Refuses an image, named `source`, that is another kind of firmware file
// (a PE32 or TE image, an FFS file) as "<source> is a PE32 image, not a
// flash image"; anything else is left to the walk.
void requireFlashImage(formats::ByteView image, const std::string& source);

}  // namespace velkor::fv
