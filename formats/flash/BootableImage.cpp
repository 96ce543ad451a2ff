// Checking that the reset path of a flash image can start.
#include "formats/flash/BootableImage.h"

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "formats/FfsLayout.h"
#include "formats/FormatError.h"
#include "formats/HexText.h"
#include "formats/Sections.h"
#include "formats/Volume.h"

namespace velkor::formats {

namespace {

using namespace ffs;

// The reset vector: the image's last 16 bytes, run in real mode with IP
// 0xFFF0 in a code segment whose base is 64 KiB below 4 GiB, so a near
// jump reaches the image's last 64 KiB.
constexpr std::size_t kResetVectorBytes = 16;
constexpr std::uint32_t kResetIp = 0xFFF0;
constexpr std::size_t kResetSegmentBytes = 0x10000;
constexpr std::uint8_t kNop = 0x90;
constexpr std::uint8_t kJumpNear = 0xE9;   // rel16
constexpr std::uint8_t kJumpShort = 0xEB;  // rel8

struct BootVolume {
  std::size_t offset = 0;
  std::size_t length = 0;
  std::string secCore;  // the SEC core file's name
};

std::vector<BootVolume> bootVolumes(const FlashImage& image) {
  std::vector<BootVolume> found;
  for (const ImageVolume& volume : image.volumes) {
    for (const ImageFile& file : volume.files) {
      if (file.header.type != kFileTypeSecCore) continue;
      const bool holdsImage = std::any_of(file.sections.begin(), file.sections.end(), [](const ImageSection& s) {
        return s.info.type == kSectionPe32 || s.info.type == kSectionTe;
      });
      if (!holdsImage) {
        throw FormatError("volume at " + hexNumber(volume.offset) + ", SEC core " + file.header.name.text() +
                          " holds no PE32 or TE image to run");
      }
      found.push_back({volume.offset, volume.volume.length, file.header.name.text()});
    }
  }
  return found;
}

// Where the reset vector's jump lands, as an offset in the image: after any
// NOPs, a near or short jump. Nothing when the bytes are no such jump.
std::optional<std::size_t> resetJumpTarget(ByteView image) {
  const ByteView vector = image.last(kResetVectorBytes);
  std::size_t at = 0;
  while (at < vector.size() && vector[at] == kNop) ++at;
  std::uint32_t next = 0;
  std::int32_t displacement = 0;
  if (at + 3 <= vector.size() && vector[at] == kJumpNear) {
    next = kResetIp + static_cast<std::uint32_t>(at) + 3;
    displacement = static_cast<std::int16_t>(vector[at + 1] | vector[at + 2] << 8);
  } else if (at + 2 <= vector.size() && vector[at] == kJumpShort) {
    next = kResetIp + static_cast<std::uint32_t>(at) + 2;
    displacement = static_cast<std::int8_t>(vector[at + 1]);
  } else {
    return std::nullopt;
  }
  // IP wraps within the segment.
  const std::uint32_t ip = (next + static_cast<std::uint32_t>(displacement)) & 0xFFFF;
  if (image.size() < kResetSegmentBytes && ip < kResetSegmentBytes - image.size()) return std::nullopt;
  return image.size() - kResetSegmentBytes + ip;
}

}  // namespace

void requireBootableImage(const FlashImage& flash) {
  const ByteView image = flash.bytes;
  const std::vector<BootVolume> boot = bootVolumes(flash);
  if (boot.empty()) {
    throw FormatError("no volume holds a SEC core file, so there is no boot volume for the reset vector to enter");
  }
  if (boot.size() > 1) {
    throw FormatError("the volumes at " + hexNumber(boot[0].offset) + " and " + hexNumber(boot[1].offset) +
                      " each hold a SEC core file: two images end to end, where a flash image has one boot volume");
  }
  const BootVolume& volume = boot.front();
  if (volume.offset + volume.length != image.size()) {
    throw FormatError("the boot volume at " + hexNumber(volume.offset) + " ends at " +
                      hexNumber(volume.offset + volume.length) + ", not at the image's end " +
                      hexNumber(image.size()) + ", which is mapped just below 4 GiB where the reset vector is");
  }
  const std::optional<std::size_t> target = resetJumpTarget(image);  // the volume's header alone is longer
  if (!target || *target < volume.offset || *target >= image.size() - kResetVectorBytes) {
    throw FormatError("the reset vector (the image's last 16 bytes: " + hexDigits(image.last(kResetVectorBytes)) +
                      ") is no near jump into the boot volume at " + hexNumber(volume.offset));
  }
}

}  // namespace velkor::formats
