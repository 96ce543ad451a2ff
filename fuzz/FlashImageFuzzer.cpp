// The flash-image listing, the check of its reset path and insertion
// against arbitrary flash images, in memory. The listing and the check
// either succeed or refuse with a FormatError; an
// insertion that succeeds gives an image of the same size that the listing
// reads back. Anything else (another exception, a sanitizer report, more
// than the memory or time the run allows) is a finding.
#include <cstdint>
#include <vector>

#include "formats/FfsFile.h"
#include "formats/FfsLayout.h"
#include "formats/FileIo.h"
#include "formats/FormatError.h"
#include "formats/Limits.h"
#include "formats/Sections.h"
#include "formats/flash/BootableImage.h"
#include "formats/flash/InfoReport.h"
#include "formats/flash/InsertCommand.h"
#include "fuzz/FuzzCheck.h"

namespace {

using namespace velkor;
using namespace velkor::formats;

// One PEIM around the shipped image (a seed of the PE fuzzer), whose 32-byte
// section alignment most volumes take.
const std::vector<fv::PeimFile>& peims() {
  static const std::vector<fv::PeimFile> files = [] {
    const Bytes pe = readFileBounded(VELKOR_FUZZ_PEIM_IMAGE, kMaxPeImageBytes);
    const Bytes depex = {0x06, 0x08};
    const Bytes data = joinSections({makeSection(ffs::kSectionPeiDepex, depex), makeSection(ffs::kSectionPe32, pe)});
    const Guid name = makeGuid(0xF022F022, 0x1234, 0x5678, {1, 2, 3, 4, 5, 6, 7, 8});
    return std::vector<fv::PeimFile>{
        fv::checkPeimFile("fuzz.ffs", makeFile(name, ffs::kFileTypePeim, ffs::kFileChecksummed, data, 0x00))};
  }();
  return files;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t length) {
  const ByteView image(bytes, length);
  try {
    fv::describeImage(image);
  } catch (const FormatError&) {
  }
  try {
    fv::requireBootableImage(image);
  } catch (const FormatError&) {
  }
  for (bool apriori : {false, true}) {
    Bytes written;
    try {
      written = fv::insertIntoImage(image, peims(), apriori).image;
    } catch (const FormatError&) {
      continue;
    }
    VELKOR_FUZZ_CHECK(written.size() == length);
    try {
      fv::checkImage(written);
    } catch (const FormatError&) {
      velkor::fuzz::brokenPromise("the image insert wrote does not list");
    }
  }
  return 0;
}
