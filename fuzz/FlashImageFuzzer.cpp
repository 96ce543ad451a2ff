// The flash image's reading, the check of its reset path and insertion
// against arbitrary flash images, in memory, and the checks of a lone FFS
// file and of a dependency expression on the same bytes. The reading and
// the checks either succeed or refuse with a FormatError; an insertion
// that succeeds gives an image of the same size that a fresh reading takes
// whole. Anything else (another exception, a sanitizer report, more
// than the memory or time the run allows) is a finding.
#include <cstdint>
#include <vector>

#include "formats/FfsFile.h"
#include "formats/FfsLayout.h"
#include "formats/FileIo.h"
#include "formats/FormatError.h"
#include "formats/Limits.h"
#include "formats/Sections.h"
#include "formats/Depex.h"
#include "formats/FfsCheck.h"
#include "formats/flash/BootableImage.h"
#include "formats/flash/FlashImage.h"
#include "formats/flash/PeiVolumeEdit.h"
#include "fuzz/FuzzCheck.h"

namespace {

using namespace velkor;
using namespace velkor::formats;

// One PEIM around the shipped image (a seed of the PE fuzzer), whose 32-byte
// section alignment most volumes take.
const std::vector<PeimFile>& peims() {
  static const std::vector<PeimFile> files = [] {
    const Bytes pe = readFileBounded(VELKOR_FUZZ_PEIM_IMAGE, kMaxPeImageBytes);
    const Bytes depex = {0x06, 0x08};
    const Bytes data = joinSections({makeSection(ffs::kSectionPeiDepex, depex), makeSection(ffs::kSectionPe32, pe)});
    const Guid name = makeGuid(0xF022F022, 0x1234, 0x5678, {1, 2, 3, 4, 5, 6, 7, 8});
    return std::vector<PeimFile>{
        checkPeimFile("fuzz.ffs", makeFile(name, ffs::kFileTypePeim, ffs::kFileChecksummed, data, 0x00))};
  }();
  return files;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t length) {
  try {
    checkPeimFile("fuzz.ffs", Bytes(bytes, bytes + length));
  } catch (const FormatError&) {
  }
  try {
    checkPeiDepex(ByteView(bytes, length), "fuzz.depex");
  } catch (const FormatError&) {
  }
  FlashImage image;
  try {
    image = readFlashImage(Bytes(bytes, bytes + length), "fuzz.fd");
  } catch (const FormatError&) {
    return 0;
  }
  try {
    requireBootableImage(image);
  } catch (const FormatError&) {
  }
  for (bool apriori : {false, true}) {
    Bytes written;
    try {
      written = insertPeims(image, peims(), apriori).image.bytes;
    } catch (const FormatError&) {
      continue;
    }
    VELKOR_FUZZ_CHECK(written.size() == length);
    try {
      readFlashImage(written, "written.fd");
    } catch (const FormatError&) {
      velkor::fuzz::brokenPromise("the image insert wrote does not read back");
    }
  }
  return 0;
}
