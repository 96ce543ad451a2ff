// Data alignment as an FFS file declares it and a volume keeps it: the
// attribute bits for an alignment (the smallest declarable one that is at
// least as large, as the platform's GenFfs picks it), and a new volume
// putting each file's data at the alignment it declares.
#include <gtest/gtest.h>

#include "formats/FfsFile.h"
#include "formats/FfsLayout.h"
#include "formats/FormatError.h"
#include "formats/Guid.h"
#include "formats/Sections.h"
#include "formats/Volume.h"

namespace velkor::formats {
namespace {

struct AlignmentRow {
  std::size_t alignment;
  std::uint8_t attributes;
};

TEST(FileAlignment, DeclaresTheSmallestAlignmentThatHolds) {
  const AlignmentRow rows[] = {
      {1, 0x00},      {8, 0x00},        {16, 0x08},         {32, 0x10},          {128, 0x10},
      {256, 0x18},    {4096, 0x28},     {8192, 0x30},       {65536, 0x38},       {131072, 0x02},
      {1 << 20, 0x1A}, {16 << 20, 0x3A},
  };
  for (const AlignmentRow& row : rows) {
    SCOPED_TRACE(row.alignment);
    EXPECT_EQ(dataAlignmentAttributes(row.alignment), row.attributes);
    FileHeader header;
    header.attributes = row.attributes;
    EXPECT_GE(std::max(header.dataAlignment(), ffs::kFileAlignment), row.alignment);
  }
  EXPECT_THROW(dataAlignmentAttributes(32 << 20), FormatError);
}

TEST(FileAlignment, ANewVolumeKeepsEachFilesDeclaredAlignment) {
  const Bytes data = joinSections({makeSection(ffs::kSectionRaw, Bytes(10, 0x11))});
  const std::vector<Bytes> files = {
      makeFile(makeGuid(1, 0, 0, {}), ffs::kFileTypePeim, ffs::kFileChecksummed, data, 0x00),
      makeFile(makeGuid(2, 0, 0, {}), ffs::kFileTypePeim, ffs::kFileChecksummed | dataAlignmentAttributes(4096), data,
               0x00),
      makeFile(makeGuid(3, 0, 0, {}), ffs::kFileTypePeim, ffs::kFileChecksummed | dataAlignmentAttributes(32), data,
               0x00),
  };
  const Bytes volumeBytes = makeFirmwareVolume(files, 0x1000);
  const Volume volume = readVolume(volumeBytes, "volume");
  EXPECT_EQ(volume.alignment(), 4096u);
  std::size_t peims = 0;
  for (const FileHeader& f : volume.files) {
    if (f.type == ffs::kFileTypePad) continue;
    ++peims;
    SCOPED_TRACE(f.name.text());
    EXPECT_EQ(f.dataOffset() % f.dataAlignment(), 0u);
  }
  EXPECT_EQ(peims, files.size());
}

}  // namespace
}  // namespace velkor::formats
