// What an x86 flash image needs before its reset path can run at all: the
// processor starts 16 bytes below 4 GiB, where the image's end is mapped,
// in the one volume that holds the SEC core (the boot volume), and the
// reset vector there jumps to the code that finds the SEC core's image.
#pragma once

#include "formats/flash/FlashImage.h"

namespace velkor::formats {

// Refuses an image the reset path cannot start in, naming what is missing:
// no top-level volume holding a SEC core file with a PE32 or TE image, more
// than one (two images end to end), a boot volume that does not end at the
// image's end, or a reset vector that is no near jump into the boot volume
// below itself. What is checked is only what every boot needs; an image
// that passes may still stop later, which only booting it tells.
void requireBootableImage(const FlashImage& image);

}  // namespace velkor::formats
