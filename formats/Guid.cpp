// GUID bytes, text and EFI_GUID.
#include "formats/Guid.h"

#include <cstdio>

#include "formats/HexText.h"

namespace velkor::formats {

namespace {

// Where each byte of the layout appears in the text, as a pair of digits.
constexpr std::array<std::size_t, 16> kTextPosition = {6, 4, 2, 0, 11, 9, 16, 14, 19, 21, 24, 26, 28, 30, 32, 34};
// The text positions that hold no digits. kTextPosition skips them, so parseGuid has to check them
// separately.
constexpr std::array<std::size_t, 4> kDashes = {8, 13, 18, 23};

}  // namespace

// The reader is asked for exactly 16 bytes under the name `what`, and the result is a copy that
// does not depend on the input staying alive.
Guid Guid::at(const ByteReader& in, std::uint64_t offset, const std::string& what) {
  Guid g;
  ByteView bytes = in.bytes(offset, g.bytes.size(), what);
  std::copy(bytes.begin(), bytes.end(), g.bytes.begin());
  return g;
}

std::string Guid::text(LetterCase letters) const {
  const char* digits = letters == LetterCase::Upper ? "0123456789ABCDEF" : "0123456789abcdef";
  // Filling with dashes first leaves positions 8, 13, 18 and 23 right, as the loop writes only
  // digits.
  std::string out(36, '-');
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    out[kTextPosition[i]] = digits[bytes[i] >> 4];
    out[kTextPosition[i] + 1] = digits[bytes[i] & 0x0F];
  }
  return out;
}

std::optional<Guid> parseGuid(std::string_view text) {
  // Braces count only as a pair around exactly 36 characters; a lone brace fails the length test
  // below.
  if (text.size() == 38 && text.front() == '{' && text.back() == '}') text = text.substr(1, 36);
  if (text.size() != 36) return std::nullopt;
  for (std::size_t dash : kDashes) {
    if (text[dash] != '-') return std::nullopt;
  }
  Guid g;
  for (std::size_t i = 0; i < g.bytes.size(); ++i) {
    const int high = formats::hexDigitValue(text[kTextPosition[i]]);
    const int low = formats::hexDigitValue(text[kTextPosition[i] + 1]);
    // Either digit being -1 must be caught before the shift, or it would be stored as a bogus
    // byte.
    if (high < 0 || low < 0) return std::nullopt;
    g.bytes[i] = static_cast<std::uint8_t>(high << 4 | low);
  }
  return g;
}

// Goes through the numeric fields, so the stored byte order does not depend on the host's.
Guid fromEfiGuid(const EFI_GUID& guid) {
  return makeGuid(guid.Data1, guid.Data2, guid.Data3,
                  {guid.Data4[0], guid.Data4[1], guid.Data4[2], guid.Data4[3], guid.Data4[4], guid.Data4[5],
                   guid.Data4[6], guid.Data4[7]});
}

EFI_GUID toEfiGuid(const Guid& g) {
  EFI_GUID out{};
  // The top byte is widened before its shift because a promoted int would have 0x80 and above
  // moved into its sign bit. Bytes 98 58 4E EE give 0xEE4E5898.
  out.Data1 = static_cast<UINT32>(g.bytes[0] | g.bytes[1] << 8 | g.bytes[2] << 16 | static_cast<UINT32>(g.bytes[3]) << 24);
  out.Data2 = static_cast<UINT16>(g.bytes[4] | g.bytes[5] << 8);
  out.Data3 = static_cast<UINT16>(g.bytes[6] | g.bytes[7] << 8);
  for (std::size_t i = 0; i < 8; ++i) out.Data4[i] = g.bytes[8 + i];
  return out;
}

}  // namespace velkor::formats
