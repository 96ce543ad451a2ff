// Telling firmware files apart by their signatures.
#include "formats/FileKind.h"

#include <algorithm>
#include <string_view>

#include "formats/FfsFile.h"
#include "formats/PeImage.h"
#include "formats/Volume.h"

namespace velkor::formats {

namespace {

// A link map names the image's preferred load address near its start.
constexpr std::string_view kLinkMapLine = "Preferred load address is ";
constexpr std::size_t kLinkMapHead = 1024;

bool looksLikeLinkMap(ByteView bytes) {
  const std::string_view head(reinterpret_cast<const char*>(bytes.data()), std::min(bytes.size(), kLinkMapHead));
  return head.find(kLinkMapLine) != std::string_view::npos;
}

// An image linked with DWARF keeps its .debug_* sections under long names,
// which the section table holds as "/" and an offset into the COFF string
// table; an image to run has none.
bool hasDebugSections(ByteView bytes) {
  try {
    const std::vector<PeSection> sections = parsePeImage(bytes).sections;
    return std::any_of(sections.begin(), sections.end(), [](const PeSection& s) {
      return s.name.starts_with(".debug") || s.name.starts_with("/");
    });
  } catch (const FormatError&) {
    return false;
  }
}

}  // namespace

std::optional<std::string> fileKind(ByteView bytes) {
  if (looksLikePeImage(bytes)) return hasDebugSections(bytes) ? kind::kDebugCopy : kind::kPe32Image;
  if (looksLikeTeImage(bytes)) return kind::kTeImage;
  if (startsWithVolume(bytes)) return kind::kVolume;
  try {
    if (readFileHeader(bytes, 0, 0x00, true, "file").size == bytes.size()) return kind::kFfsFile;
  } catch (const FormatError&) {
  }
  if (looksLikeLinkMap(bytes)) return kind::kLinkMap;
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
