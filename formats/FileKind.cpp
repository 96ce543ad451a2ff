// Telling firmware files apart by their signatures.
#include "formats/FileKind.h"

#include "formats/FfsFile.h"
#include "formats/PeImage.h"
#include "formats/Volume.h"

namespace velkor::formats {

std::optional<std::string> fileKind(ByteView bytes) {
  if (looksLikePeImage(bytes)) return "a PE32 image";
  if (looksLikeTeImage(bytes)) return "a TE image";
  if (startsWithVolume(bytes)) return "a firmware volume";
  try {
    if (readFileHeader(bytes, 0, 0x00, true, "file").size == bytes.size()) return "an FFS file";
  } catch (const FormatError&) {
  }
  return std::nullopt;
}

WrongKindError::WrongKindError(const std::string& source, std::string kind, std::string expected)
    : FormatError(source + " is " + kind + ", not " + expected), kind(std::move(kind)), expected(std::move(expected)) {}

void refuseAsKind(ByteView bytes, const std::string& source, const std::string& expected,
                  const FormatError& refusal) {
  const std::optional<std::string> kind = fileKind(bytes);
  if (!kind || *kind == expected) throw refusal;
  throw WrongKindError(source, *kind, expected);
}

}  // namespace velkor::formats
