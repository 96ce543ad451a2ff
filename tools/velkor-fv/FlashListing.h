// What `velkor-fv info` prints of a flash image's value: the listing, one
// line per item (every volume with its size and free space, every file
// with its offset, GUID, type, size and user-interface name, the a-priori
// lists, and the volumes nested in LZMA-compressed and volume-image
// sections, indented by depth), or the same as JSON.
#pragma once

#include <string>

#include <nlohmann/json.hpp>

#include "formats/flash/FlashImage.h"

namespace velkor::tools::fv {

// The listing; one string, as a listing can run to millions of lines.
std::string listImage(const formats::FlashImage& image);

// The version of the JSON description's shape (schema/flash-image.schema.json).
inline constexpr int kImageJsonFormat = 1;

// The volumes with their files, each file's sections (nested volumes and
// LZMA sections within them) and a-priori entries, and the stretches of
// the image that are no volume.
nlohmann::ordered_json describeImageJson(const formats::FlashImage& image);

}  // namespace velkor::tools::fv
