// makeFirmwareVolume: whatever the size of the files, the space after the
// last one is either none or room for a file header, so that a reader
// looking for the next file finds free space rather than a cut header.
#include <gtest/gtest.h>

#include "formats/FfsLayout.h"
#include "formats/Volume.h"

namespace {

TEST(VolumeFreeSpace, IsNoneOrRoomForAFileHeader) {
  constexpr std::uint32_t kBlock = 4096;
  constexpr std::size_t kHeader = 0x48;  // the volume header this writer makes
  for (std::size_t tail = 0; tail <= 40; tail += 8) {
    const std::size_t fileSize = kBlock - kHeader - tail;
    SCOPED_TRACE(testing::Message() << "file of " << fileSize << " bytes, " << tail << " left in the block");
    const velkor::formats::Bytes volume =
        velkor::formats::makeFirmwareVolume({velkor::formats::Bytes(fileSize, 0x00)}, kBlock);
    const std::size_t free = volume.size() - kHeader - fileSize;
    EXPECT_TRUE(free == 0 || free >= velkor::formats::ffs::kFileHeaderSize) << free << " bytes free";
    EXPECT_EQ(volume.size() % kBlock, 0u);
  }
}

}  // namespace
