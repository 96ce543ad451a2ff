// The format suite's runs on both builds: each call runs on the host build
// and on the firmware image's FormatString, which must leave the same
// bytes in the whole buffer and return the same count. The host's run goes
// back to the test, which judges it as usual.
#include <gtest/gtest.h>

#include "emu/image/ImageError.h"
#include "tests/emu/ImageFormatter.h"

namespace velkor::test {

FormatRun runFormat(const FormatCall& call, UINT32 size, std::size_t capacity) {
  const FormatBytes host = formatOnHost(call, size, capacity);
  try {
    const ImageFormatter::Outcome image = shippedFormatter().format(call.format, call.arguments, size, capacity);
    const std::string what = call.format ? "the format \"" + *call.format + "\"" : std::string("an absent format");
    if (const std::optional<std::string> differ = formatDisagreement(what, size, host, image)) ADD_FAILURE() << *differ;
  } catch (const emu::ImageError& e) {
    ADD_FAILURE() << "cannot call the firmware image's FormatString: " << e.what();
  }
  return judgeFormat(host, size);
}

INT32 runFormatWithoutBuffer(const FormatCall& call, UINT32 size) {
  const INT32 host = call.host(nullptr, size);
  try {
    const ImageFormatter::Outcome image = shippedFormatter().format(call.format, call.arguments, size, 0);
    EXPECT_FALSE(image.stopped) << "the firmware image's FormatString with an absent buffer " << *image.stopped;
    EXPECT_EQ(image.bytes.count, host) << "the image's FormatString with an absent buffer and Size " << size;
  } catch (const emu::ImageError& e) {
    ADD_FAILURE() << "cannot call the firmware image's FormatString: " << e.what();
  }
  return host;
}

}  // namespace velkor::test
