// The one error a firmware image or its link map can give when it cannot
// be run: a single line that says which file and what is wrong with it.
// It is the formats library's error, which the loader passes on.
#pragma once

#include "formats/FormatError.h"

namespace velkor::emu {

using ImageError = formats::FormatError;

}  // namespace velkor::emu
