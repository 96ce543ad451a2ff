// Section streams: the sections of a file's data or of decompressed data,
// each at a 4-byte boundary of the stream, and the headers velkor-fv needs
// to look inside (GUID-defined, user-interface, PE32 and TE images).
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "tools/velkor-fv/Bytes.h"
#include "tools/velkor-fv/Guid.h"

namespace velkor::fv {

struct SectionInfo {
  std::size_t offset = 0;      // of the header, within the stream
  std::size_t headerSize = 0;  // 4, or 8 with the extended size
  std::size_t size = 0;        // header included
  std::uint8_t type = 0;

  std::size_t dataOffset() const { return offset + headerSize; }
  std::size_t end() const { return offset + size; }
};

// The sections of Stream. A section that runs past the stream is an FvError
// naming Where.
std::vector<SectionInfo> readSections(ByteView stream, const std::string& where);

struct GuidedSection {
  Guid definition;
  std::size_t dataOffset = 0;  // within the stream
};

// The header fields of a GUID-defined section.
GuidedSection readGuidedSection(ByteView stream, const SectionInfo& section, const std::string& where);

// A section of Type holding Data, with the 4-byte header.
Bytes makeSection(std::uint8_t type, ByteView data);

// The text of the first user-interface section of Stream, shown in ASCII.
std::optional<std::string> userInterfaceName(ByteView stream, const std::vector<SectionInfo>& sections);

struct ImageAlignment {
  // Where the image's base lies relative to the section's data: 0 for a
  // PE32 image, the TE header's size less its stripped size for a TE image.
  std::int64_t baseOffset = 0;
  std::size_t alignment = 0;  // what the base must be aligned to
};

// What a PE32 or TE section needs to run in place: its base aligned to the
// image's section alignment, and never less than MinimumAlignment.
ImageAlignment imageAlignment(ByteView stream, const SectionInfo& section, std::size_t minimumAlignment,
                              const std::string& where);

}  // namespace velkor::fv
