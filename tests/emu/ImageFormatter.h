// The firmware image's own FormatString, called in the emulator at its
// address from the link map: the format, the text, wide text and GUIDs
// the arguments point to and the output buffer go into guest memory, and
// the argument words onto the guest stack as a 32-bit cdecl caller lays
// them out (a 64-bit integer as two words, low first).
#pragma once

#include <optional>
#include <string>

#include "emu/image/ModuleImage.h"
#include "emu/frontend/GuestCall.h"
#include "tests/debug/FormatCall.h"

namespace velkor::test {

class ImageFormatter {
 public:
  // Throws ImageError when the image or its FormatString cannot be used.
  explicit ImageFormatter(emu::ModuleImage image);

  struct Outcome {
    FormatBytes bytes;                   // the guest buffer after the call, and the result
    std::optional<std::string> stopped;  // why the call did not return
  };
  // A buffer of `capacity` bytes filled with kUnwritten, as formatOnHost
  // has it; a capacity of 0 passes an absent (NULL) buffer.
  Outcome format(const std::optional<std::string>& format, const std::vector<FormatArgument>& arguments,
                 UINT32 size, std::size_t capacity);

 private:
  emu::GuestCall guest_;
  uint32_t formatString_;
};

// The image loaded once per process; ImageError when it cannot be.
ImageFormatter& shippedFormatter();

// Nothing when the image left the host's bytes and count; otherwise the
// evidence: the call, both counts and both buffers from the first
// differing byte.
std::optional<std::string> formatDisagreement(const std::string& what, UINT32 size, const FormatBytes& host,
                                              const ImageFormatter::Outcome& image);

}  // namespace velkor::test
