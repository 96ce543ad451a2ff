// Registry-form GUID text to and from the EFI_GUID byte layout.
#include "tools/pack/Guid.h"

#include <cstdio>

#include "tools/pack/PackError.h"

namespace velkor::pack {

namespace {

int hexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Where each byte of the EFI_GUID layout comes from in the 32 hex digits of
// the text: the first three fields are stored little-endian.
constexpr std::array<int, 16> kDigitPairForByte = {3, 2, 1, 0, 5, 4, 7, 6, 8, 9, 10, 11, 12, 13, 14, 15};

}  // namespace

GuidBytes parseGuid(std::string_view text) {
  std::string_view body = text;
  if (body.size() == 38 && body.front() == '{' && body.back() == '}') body = body.substr(1, 36);
  std::array<std::uint8_t, 16> digits{};
  bool valid = body.size() == 36;
  int pair = 0;
  for (std::size_t i = 0; valid && i < body.size(); ++i) {
    if (i == 8 || i == 13 || i == 18 || i == 23) {
      valid = body[i] == '-';
      continue;
    }
    int high = hexDigit(body[i]);
    int low = i + 1 < body.size() ? hexDigit(body[i + 1]) : -1;
    valid = high >= 0 && low >= 0;
    if (valid) digits[pair++] = static_cast<std::uint8_t>(high << 4 | low);
    ++i;
  }
  if (!valid)
    throw PackError("'" + std::string(text) + "' is not a GUID (expected xxxxxxxx-xxxx-xxxx-xxxx-xxxxxxxxxxxx)");
  GuidBytes guid{};
  for (std::size_t i = 0; i < guid.size(); ++i) guid[i] = digits[kDigitPairForByte[i]];
  return guid;
}

std::string guidText(const GuidBytes& g) {
  char text[37];
  std::snprintf(text, sizeof(text), "%02X%02X%02X%02X-%02X%02X-%02X%02X-%02X%02X-%02X%02X%02X%02X%02X%02X", g[3], g[2],
                g[1], g[0], g[5], g[4], g[7], g[6], g[8], g[9], g[10], g[11], g[12], g[13], g[14], g[15]);
  return text;
}

}  // namespace velkor::pack
