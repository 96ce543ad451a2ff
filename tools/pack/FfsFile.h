// Firmware file system files: the sections of a PEIM and the FFS file that
// holds them, with its header checksum, data checksum and state byte.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "tools/pack/Bytes.h"
#include "tools/pack/Guid.h"

namespace velkor::pack {

enum class SectionType : std::uint8_t {
  Pe32 = 0x10,
  Te = 0x12,
  Version = 0x14,
  UserInterface = 0x15,
  PeiDepex = 0x1B,
};

inline constexpr std::uint8_t kFileTypePeim = 0x06;
inline constexpr std::size_t kFfsHeaderSize = 24;
inline constexpr std::size_t kFfsStateOffset = 23;

// A section: the 4-byte common header (24-bit size, type) and Data.
Bytes makeSection(SectionType type, ByteView data);

// The user-interface section body: Text in UTF-16 with its terminator.
// Text must be printable ASCII.
Bytes userInterfaceBody(std::string_view text);

// The version section body: the build number, then Text as above.
Bytes versionBody(std::uint16_t buildNumber, std::string_view text);

// A file of the given type holding the sections in order, each starting at
// a 4-byte boundary of the file. The data is checksummed; the state byte
// says "header and data valid" in the form for an erase polarity of 0, as
// a volume writer expects to receive it.
Bytes makeFfsFile(const GuidBytes& name, std::uint8_t fileType, const std::vector<Bytes>& sections);

// Checks a file as a volume writer would before placing it: its size field
// matches the data, and both checksums hold. Otherwise a PackError.
void checkFfsFile(ByteView file, std::string_view source);

}  // namespace velkor::pack
