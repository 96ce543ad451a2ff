// ParseDecimal against arbitrary text, in an allocation of exactly its
// length and terminator. The value and the end position must be those of
// the width rules: blanks and tabs, then "-", then "+", then every decimal
// digit, the value saturated to the 32-bit range.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>

#include "debug/NumberConversion.h"
#include "fuzz/FuzzCheck.h"

namespace {

struct Expected {
  int64_t value;
  size_t end;
};

Expected expectedFor(const char* text) {
  size_t at = 0;
  while (text[at] == ' ' || text[at] == '\t') ++at;
  const bool negative = text[at] == '-';
  if (negative) ++at;
  if (text[at] == '+') ++at;
  int64_t magnitude = 0;
  for (; text[at] >= '0' && text[at] <= '9'; ++at) {
    magnitude = std::min<int64_t>(magnitude * 10 + (text[at] - '0'), int64_t{1} << 40);
  }
  const int64_t value = negative ? -magnitude : magnitude;
  return {std::clamp<int64_t>(value, INT32_MIN, INT32_MAX), at};
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t length) {
  auto text = std::make_unique<char[]>(length + 1);
  std::memcpy(text.get(), bytes, length);
  text[length] = 0;
  const Expected expected = expectedFor(text.get());
  const CHAR8* end = nullptr;
  const INT32 value = ParseDecimal(text.get(), &end);
  VELKOR_FUZZ_CHECK(value == expected.value);
  VELKOR_FUZZ_CHECK(end == text.get() + expected.end);
  return 0;
}
