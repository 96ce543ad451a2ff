// GUID text and layout, and the bounded reader and the writer, against
// bytes written out by hand.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

#include "formats/Bytes.h"
#include "formats/Guid.h"

namespace velkor::formats_test {
namespace {

using formats::Bytes;

// E17A1E13-1BCB-44AD-AAF4-C2FD02FE8AE6 as a volume stores it.
const Bytes kFileGuidBytes = {0x13, 0x1E, 0x7A, 0xE1, 0xCB, 0x1B, 0xAD, 0x44,
                              0xAA, 0xF4, 0xC2, 0xFD, 0x02, 0xFE, 0x8A, 0xE6};

// The first three fields are stored little-endian and the last eight bytes in text order, so 13 1E
// 7A E1 reads as E17A1E13 while AA F4 stays AAF4. Parsing must accept lower case and a pair of
// braces.
TEST(Guid, TextLayoutAndEfiGuidAgree) {
  const formats::Guid g = formats::Guid::at(formats::ByteView(kFileGuidBytes), 0, "guid");
  EXPECT_EQ(g.text(), "E17A1E13-1BCB-44AD-AAF4-C2FD02FE8AE6");
  EXPECT_EQ(g.text(formats::LetterCase::Lower), "e17a1e13-1bcb-44ad-aaf4-c2fd02fe8ae6");
  for (const char* text : {"e17a1e13-1bcb-44ad-aaf4-c2fd02fe8ae6", "{E17A1E13-1BCB-44AD-AAF4-C2FD02FE8AE6}"}) {
    SCOPED_TRACE(text);
    ASSERT_TRUE(formats::parseGuid(text).has_value());
    EXPECT_EQ(*formats::parseGuid(text), g);
  }
  const EFI_GUID efi = formats::toEfiGuid(g);
  EXPECT_EQ(efi.Data1, 0xE17A1E13u);
  EXPECT_EQ(efi.Data2, 0x1BCB);
  EXPECT_EQ(efi.Data3, 0x44AD);
  EXPECT_EQ(efi.Data4[0], 0xAA);
  EXPECT_EQ(efi.Data4[7], 0xE6);
  EXPECT_EQ(formats::fromEfiGuid(efi), g);
}

TEST(Guid, ParseRefusesWhatIsNoGuid) {
  // Each text breaks one rule: empty, a missing group, one digit short, a wrong separator, a
  // letter that is no hex digit, an unclosed brace, and a trailing space.
  for (const char* text : {"", "e17a1e13-1bcb-44ad-aaf4", "e17a1e13-1bcb-44ad-aaf4-c2fd02fe8ae",
                           "e17a1e13x1bcb-44ad-aaf4-c2fd02fe8ae6", "g17a1e13-1bcb-44ad-aaf4-c2fd02fe8ae6",
                           "{e17a1e13-1bcb-44ad-aaf4-c2fd02fe8ae6", "e17a1e13-1bcb-44ad-aaf4-c2fd02fe8ae6 "}) {
    SCOPED_TRACE(text);
    EXPECT_FALSE(formats::parseGuid(text).has_value());
  }
}

TEST(ByteReader, ReadsLittleEndianFieldsAndNamesWhatRunsPastTheEnd) {
  const Bytes data = {0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x09};
  const formats::ByteReader in(data, "section");
  EXPECT_EQ(in.u16(0, "word"), 0x0201);
  EXPECT_EQ(in.u24(1, "size"), 0x040302u);
  // Eight bytes from offset 1 end exactly at the ninth, so a read may touch the end of the data.
  EXPECT_EQ(in.u64(1, "length"), 0x0908070605040302u);
  // Offset 6 plus 4 bytes ends at 10, or 0xa. From the largest offset the sum would wrap round to
  // 3 and look valid, so the reported end stays at the maximum instead.
  const struct {
    std::uint64_t offset;
    std::string message;
  } cases[] = {
      {6, "truncated: the size field ends at 0xa, past the end of the 0x9-byte section"},
      {~std::uint64_t{0}, "truncated: the size field ends at 0xffffffffffffffff, past the end of the 0x9-byte section"},
  };
  for (const auto& c : cases) {
    try {
      in.u32(c.offset, "size field");
      ADD_FAILURE() << "read at " << c.offset;
    } catch (const formats::TruncatedError& e) {
      EXPECT_EQ(std::string(e.what()), c.message);
    }
  }
}

TEST(ByteWriter, WritesFieldsPadsAndPatches) {
  formats::ByteWriter out;
  // Three bytes are written before alignTo, so it adds a single 0xFF to reach offset 4.
  out.u8(0xAB).u16(0x1234).alignTo(4, 0xFF).u24(0x563412).fill(2, 0).u64(0x1122334455667788);
  // The patch overwrites 34 12 with EF BE in place and leaves the length at 17.
  out.patch(1, 2, 0xBEEF);
  EXPECT_EQ(out.bytes(), (Bytes{0xAB, 0xEF, 0xBE, 0xFF, 0x12, 0x34, 0x56, 0x00, 0x00, 0x88, 0x77, 0x66, 0x55, 0x44,
                                0x33, 0x22, 0x11}));
  // Offset 16 is the last byte, so a two-byte patch there would end at 18 and must throw.
  EXPECT_THROW(out.patch(16, 2, 0), formats::FormatError);
}

}  // namespace
}  // namespace velkor::formats_test
