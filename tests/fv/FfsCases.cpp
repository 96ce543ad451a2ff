// The FFS check's cases, built here from first principles.
#include "tests/fv/FfsCases.h"

#include "tests/fv/FvTestSupport.h"

namespace velkor::fv::test {

namespace {

Bytes soundPeim() { return makePeim({.name = testGuid(1)}); }

Bytes withByteAt(Bytes b, std::size_t at, std::uint8_t value) {
  b[at] = value;
  return b;
}

Bytes resized(Bytes b, std::size_t size) {
  b.resize(size, 0xFF);
  return b;
}

}  // namespace

const std::vector<FfsCase>& ffsCases() {
  static const std::vector<FfsCase> cases = [] {
    const Bytes peim = soundPeim();
    // Without a data checksum (the fixed 0xAA), so that a broken section
    // header is what the check meets.
    const Bytes unchecked = makePeim({.name = testGuid(1), .attributes = 0});
    return std::vector<FfsCase>{
        {"a sound PEIM", peim, ""},
        {"a bad header checksum", withByteAt(peim, 16, 0), "bad file header checksum"},
        {"a bad data checksum", withByteAt(peim, 17, 0), "bad data checksum"},
        {"cut short", resized(peim, peim.size() - 1), "does not fit its container"},
        {"bytes after the file", resized(peim, peim.size() + 1), "holds 0x"},
        {"in the middle of being written", withByteAt(peim, 23, 0x03), "state byte 0x3 does not mark a valid file"},
        {"the state as a volume of erase polarity 1 stores it", withByteAt(peim, 23, 0xF8),
         "state byte 0xf8 does not mark a valid file"},
        {"a section running past the data", withByteAt(unchecked, 26, 0x10), "does not fit"},
        {"a PE32 image, not an FFS file", Bytes{'M', 'Z', 0, 0}, "is a PE32 image, not an FFS file"},
        {"a driver, not a PEIM", makePeim({.name = testGuid(1), .type = 0x07}), "a driver file, not a PEIM", true},
        {"a PEIM without an image", makePeim({.name = testGuid(1), .image = ImageKind::None}),
         "no PE32 or TE section", true},
    };
  }();
  return cases;
}

}  // namespace velkor::fv::test
