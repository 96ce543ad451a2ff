// The two builds of the module image that the image checks read: the
// shipped image and the one built without optimisation for debugging,
// which must keep the same rules (no division, no writable data, ...).
#pragma once

#include <ostream>
#include <string>

namespace velkor::image_test {

struct ImageUnderTest {
  const char* name;
  const char* directory;  // holding VelkorPei.efi, .map and .debug
};

inline void PrintTo(const ImageUnderTest& image, std::ostream* os) { *os << image.name; }

// Where the shipped image and its packages are.
inline const std::string kImageDir = VELKOR_IMAGE_DIR;

inline constexpr ImageUnderTest kImagesUnderTest[] = {
    {"Shipped", VELKOR_IMAGE_DIR},
    {"Noopt", VELKOR_NOOPT_IMAGE_DIR},
};

}  // namespace velkor::image_test
