// What kind of firmware file some bytes are, by their signatures, so that a
// file handed to the wrong command is named for what it is.
#pragma once

#include <optional>
#include <string>

#include "formats/Bytes.h"
#include "formats/FormatError.h"

namespace velkor::formats {

// The kinds of file, as messages name them.
namespace kind {
inline constexpr const char* kPe32Image = "a PE32 image";
inline constexpr const char* kDebugCopy = "a debug copy of a PE32 image, with DWARF sections";
inline constexpr const char* kTeImage = "a TE image";
inline constexpr const char* kImage = "a PE32 or TE image";
inline constexpr const char* kVolume = "a firmware volume";
inline constexpr const char* kFfsFile = "an FFS file";
inline constexpr const char* kFlashImage = "a flash image";
inline constexpr const char* kLinkMap = "a link map";
inline constexpr const char* kDepex = "a dependency expression";
}  // namespace kind

// The kind of the bytes by their signatures: a PE32 image (or its debug
// copy), a TE image, a firmware volume, an FFS file (a sound file header
// whose size is the whole) or a link map, or nothing.
std::optional<std::string> fileKind(ByteView bytes);

// Bytes given where another kind of file was expected, named for what they
// are, so that a tool can say what would make the right one.
struct WrongKindError : FormatError {
  WrongKindError(const std::string& source, std::string kind, std::string expected);
  std::string kind;      // "a PE32 image"
  std::string expected;  // "an FFS file"
};

// Rethrows a refusal of `bytes` as `expected`: when they are of another
// kind, as the WrongKindError "<source> is a PE32 image, not <expected>".
[[noreturn]] void refuseAsKind(ByteView bytes, const std::string& source, const std::string& expected,
                               const FormatError& refusal);

}  // namespace velkor::formats
