// The flash image's value, read through the library on bytes: each image
// of the table is taken whole (its volumes, its PEI volume and what that
// holds) or refused in one line naming the image and the fault; and the
// edits are functions of the value that undo one another byte for byte.
#include <gtest/gtest.h>

#include <functional>

#include "formats/FfsCheck.h"
#include "formats/FfsLayout.h"
#include "formats/FileIo.h"
#include "formats/FormatError.h"
#include "formats/Limits.h"
#include "formats/flash/FlashImage.h"
#include "formats/flash/PeiVolumeEdit.h"
#include "tests/fv/FvTestSupport.h"

namespace velkor::fv::test {
namespace {

struct ImageCase {
  std::string name;
  std::function<Bytes()> image;
  std::string refusal;                 // empty for an image the value takes
  std::vector<Guid> peiFiles{};        // files its PEI volume must hold
  std::string noPeiVolume{};           // what asking for its PEI volume says, when it has none
  std::size_t aprioriHeaderSize = 0;   // of its PEI volume's a-priori file, when it has one
};

Bytes lastVolumeOfOvmf() { return Bytes(ovmfImage().end() - 0x34000, ovmfImage().end()); }

// A PEI volume holding the files, in a flash image; FFSv3 when asked.
std::function<Bytes()> flashHolding(std::vector<Bytes> files, bool ffs3 = false) {
  return [files, ffs3] { return makeFlash(makeVolume(files, 0x10000, ffs3)); };
}

const Guid kPeiCore = makeGuid(0x52C05B14, 0x0B98, 0x496C, {0xBC, 0x3B, 0x04, 0xB5, 0x02, 0x11, 0xD6, 0x80});

TEST(FlashImageValue, TakesEachSoundImageWholeAndRefusesEveryOtherInOneLine) {
  const Bytes peim = makePeim({.name = testGuid(1)});
  const Bytes listed = makeAprioriFile({testGuid(1)});
  const Bytes aprioriData(listed.begin() + 24, listed.end());
  const ImageCase cases[] = {
      {"Debian's OVMF", ovmfImage, "", {kPeiCore}, "", 24},
      {"a PEI volume without an a-priori file", makeFlashWithoutApriori, "", {testGuid(0xA0)}},
      {"an FFSv3 PEI volume whose a-priori file has a large-file header",
       flashHolding({makeLargeFile(ffs::kPeiAprioriFile, 0x02, aprioriData), peim}, true), "", {testGuid(1)},
       "", 32},
      {"OVMF's last volume alone", lastVolumeOfOvmf, "", {}, "no LZMA-compressed section"},
      {"zeros", [] { return Bytes(0x10000, 0); }, "image.fd: no firmware volume in the image"},
      {"a PE32 image", [] { return Bytes{'M', 'Z', 0, 0}; }, "image.fd is a PE32 image, not a flash image"},
      {"an FFS file", [peim] { return peim; }, "image.fd is an FFS file, not a flash image"},
      {"a file whose data misses the alignment it declares",
       flashHolding({makePeim({.name = testGuid(1), .attributes = 0x40 | 0x10})}),
       "file " + testGuid(1).text() + ": its data at 0x60 of the volume misses the alignment 0x80 it declares"},
      {"two files of one name", flashHolding({peim, peim}), "two files named " + testGuid(1).text()},
  };
  for (const ImageCase& c : cases) {
    SCOPED_TRACE(c.name);
    FlashImage image;
    try {
      image = readFlashImage(c.image(), "image.fd");
    } catch (const FormatError& e) {
      EXPECT_NE(c.refusal, "") << e.what();
      EXPECT_NE(std::string(e.what()).find(c.refusal), std::string::npos) << e.what();
      EXPECT_EQ(std::string(e.what()).find('\n'), std::string::npos) << e.what();
      continue;
    }
    ASSERT_EQ(c.refusal, "") << "taken";
    EXPECT_FALSE(image.volumes.empty());
    if (!c.noPeiVolume.empty()) {
      try {
        image.peiVolume();
        ADD_FAILURE() << "a PEI volume found";
      } catch (const FormatError& e) {
        EXPECT_NE(std::string(e.what()).find(c.noPeiVolume), std::string::npos) << e.what();
      }
      continue;
    }
    const ImageVolume& pei = image.peiVolume();
    EXPECT_TRUE(pei.pei);
    const Volume reread = readVolume(image.peiVolumeBytes(), "the PEI volume");
    EXPECT_EQ(reread.files.size(), pei.files.size());
    for (const Guid& name : c.peiFiles) EXPECT_NE(pei.volume.find(name), nullptr) << name.text();
    const FileHeader* apriori = pei.volume.find(ffs::kPeiAprioriFile);
    EXPECT_EQ(apriori ? apriori->headerSize : 0, c.aprioriHeaderSize);
  }
}

PeimFile shippedPeim() {
  return checkPeimFile(VELKOR_PEI_FFS, readFileBounded(VELKOR_PEI_FFS, kMaxFlashImageBytes));
}

// Removing what an insert put in gives the volume back as it was, the pad
// files that aligned the file included, with or without an a-priori entry.
TEST(FlashImageValue, RemoveUndoesInsertByteForByte) {
  const FlashImage stock = readFlashImage(ovmfImage(), "ovmf.fd");
  const FlashImage once = insertPeims(stock, {checkPeimFile("first.ffs", makePeim({.name = testGuid(1)}))}, false).image;
  for (bool apriori : {false, true}) {
    SCOPED_TRACE(apriori ? "in the a-priori list" : "appended");
    const FlashImage twice = insertPeims(once, {shippedPeim()}, apriori).image;
    const FlashImage undone = removePeims(twice, {shippedPeim().header.name}).image;
    EXPECT_TRUE(undone.bytes == once.bytes) << "the image a second insert and its removal went through";
  }
  const FlashImage back = removePeims(once, {testGuid(1)}).image;
  const ByteView was = stock.peiVolumeBytes(), is = back.peiVolumeBytes();
  EXPECT_TRUE(std::equal(is.begin(), is.end(), was.begin(), was.end())) << "Debian's PEI volume";
}

}  // namespace
}  // namespace velkor::fv::test
