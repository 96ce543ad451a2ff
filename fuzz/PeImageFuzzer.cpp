// The PE32 and TE readers, the emulator's loader and the TE conversion
// against arbitrary bytes. Each either succeeds or refuses with a
// FormatError; a loaded image has the size its header gives, and a TE
// image the conversion made reads back as one.
#include <cstdint>

#include "emu/image/ImageLoader.h"
#include "formats/FormatError.h"
#include "formats/TeImage.h"
#include "fuzz/FuzzCheck.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t length) {
  using namespace velkor;
  const formats::ByteView file(bytes, length);
  try {
    const emu::LoadedImage image = emu::loadPeImage(file);
    VELKOR_FUZZ_CHECK(image.loadedAt(0x00100000).size() == image.sizeOfImage);
  } catch (const formats::FormatError&) {
  }
  try {
    formats::parseTeImage(file);
  } catch (const formats::FormatError&) {
  }
  formats::Bytes te;
  try {
    te = formats::convertPeToTe(file);
  } catch (const formats::FormatError&) {
    return 0;
  }
  try {
    formats::parseTeImage(te);
  } catch (const formats::FormatError&) {
    velkor::fuzz::brokenPromise("the TE image the conversion made does not read back");
  }
  return 0;
}
