// StatusName: every named code of each class, and the codes around each
// class's range that must name nothing.
#include <gtest/gtest.h>

#include "debug/StatusName.h"

namespace {

// Checks StatusName as a lookup from a status code to a constant text. Known codes must give their
// exact name, repeated lookups the same pointer, and codes beside the named ones a null pointer.
struct NamedCase {
  EFI_STATUS status;
  const char* name;
};

TEST(StatusName, NamesEveryKnownCode) {
  // Bit 30 makes no difference where bit 29 is set: 0x20000000 and 0x60000000 share a name, as do
  // 0xA0000000 and 0xE0000000. Where bit 29 is clear it does matter, since 0x80000001 is
  // EFI_LOAD_ERROR but 0xC0000001 is EFI_DBE_EOF.
  const NamedCase cases[] = {
      {0x00000000, "EFI_SUCCESS"},
      {0x00000001, "EFI_WARN_UNKNOWN_GLYPH"},
      {0x00000002, "EFI_WARN_DELETE_FAILURE"},
      {0x00000003, "EFI_WARN_WRITE_FAILURE"},
      {0x00000004, "EFI_WARN_BUFFER_TOO_SMALL"},
      {0x20000000, "EFI_WARN_INTERRUPT_SOURCE_PENDING"},
      {0x20000001, "EFI_WARN_INTERRUPT_SOURCE_QUIESCED"},
      {0x60000000, "EFI_WARN_INTERRUPT_SOURCE_PENDING"},
      {0x60000001, "EFI_WARN_INTERRUPT_SOURCE_QUIESCED"},
      {0xA0000000, "EFI_INTERRUPT_PENDING"},
      {0xA0000001, "EFI_REQUEST_UNLOAD_IMAGE"},
      {0xA0000002, "EFI_NOT_AVAILABLE_YET"},
      {0xE0000000, "EFI_INTERRUPT_PENDING"},
      {0xE0000001, "EFI_REQUEST_UNLOAD_IMAGE"},
      {0xE0000002, "EFI_NOT_AVAILABLE_YET"},
      {0xC0000001, "EFI_DBE_EOF"},
      {0xC0000002, "EFI_DBE_BOF"},
      {0x80000001, "EFI_LOAD_ERROR"},
      {0x80000002, "EFI_INVALID_PARAMETER"},
      {0x80000003, "EFI_UNSUPPORTED"},
      {0x80000004, "EFI_BAD_BUFFER_SIZE"},
      {0x80000005, "EFI_BUFFER_TOO_SMALL"},
      {0x80000006, "EFI_NOT_READY"},
      {0x80000007, "EFI_DEVICE_ERROR"},
      {0x80000008, "EFI_WRITE_PROTECTED"},
      {0x80000009, "EFI_OUT_OF_RESOURCES"},
      {0x8000000A, "EFI_VOLUME_CORRUPTED"},
      {0x8000000B, "EFI_VOLUME_FULL"},
      {0x8000000C, "EFI_NO_MEDIA"},
      {0x8000000D, "EFI_MEDIA_CHANGED"},
      {0x8000000E, "EFI_NOT_FOUND"},
      {0x8000000F, "EFI_ACCESS_DENIED"},
      {0x80000010, "EFI_NO_RESPONSE"},
      {0x80000011, "EFI_NO_MAPPING"},
      {0x80000012, "EFI_TIMEOUT"},
      {0x80000013, "EFI_NOT_STARTED"},
      {0x80000014, "EFI_ALREADY_STARTED"},
      {0x80000015, "EFI_ABORTED"},
      {0x80000016, "EFI_ICMP_ERROR"},
      {0x80000017, "EFI_TFTP_ERROR"},
      {0x80000018, "EFI_PROTOCOL_ERROR"},
      {0x80000019, "EFI_INCOMPATIBLE_VERSION"},
      {0x8000001A, "EFI_SECURITY_VIOLATION"},
      {0x8000001B, "EFI_CRC_ERROR"},
      {0x8000001C, "EFI_END_OF_MEDIA"},
      {0x8000001D, "EFI_UNDEFINED_29"},
      {0x8000001E, "EFI_UNDEFINED_30"},
      {0x8000001F, "EFI_END_OF_FILE"},
      {0x80000020, "EFI_INVALID_LANGUAGE"},
      {0x80000021, "EFI_COMPROMISED_DATA"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const CHAR8* name = StatusName(c.status);
    // Ends the whole test at the first code without a name, so the rows after it are not checked
    // in that run.
    ASSERT_NE(name, nullptr);
    EXPECT_STREQ(name, c.name);
  }
}

// Each name is one constant text: every lookup of a code gives the same
// location, and a name is never a copy in a buffer of the caller's.
TEST(StatusName, GivesTheSameConstantTextEveryTime) {
  // Takes one code from each of four classes.
  for (EFI_STATUS status : {0x00000000u, 0x8000000Eu, 0x60000001u, 0xC0000002u}) {
    SCOPED_TRACE(testing::Message() << std::hex << status);
    const CHAR8* first = StatusName(status);
    ASSERT_NE(first, nullptr);
    // Compares the two addresses, not the characters, so an equal text at another location would
    // fail.
    EXPECT_EQ(StatusName(status), first);
  }
}

TEST(StatusName, NamesNothingOutsideTheNamedIndexes) {
  // Most codes sit just outside a named run: 0x80000000 and 0x80000022 enclose the errors
  // 0x80000001 to 0x80000021. Others, such as 0x1FFFFFFF and 0x9FFFFFFF, have all of the low 29
  // bits set, so a huge index must be turned away as well. 0x40000000 and 0x40000001 show that bit
  // 30 alone selects no named class.
  const EFI_STATUS unnamed[] = {
      0x00000005, 0x40000000, 0x40000001, 0x1FFFFFFF, 0x20000002, 0x60000002, 0x3FFFFFFF,
      0x80000000, 0x80000022, 0x9FFFFFFF, 0xA0000003, 0xE0000003, 0xC0000000, 0xC0000003,
      0xDFFFFFFF, 0xFFFFFFFF,
  };
  for (EFI_STATUS status : unnamed) {
    SCOPED_TRACE(testing::Message() << std::hex << status);
    EXPECT_EQ(StatusName(status), nullptr);
  }
}

}  // namespace
