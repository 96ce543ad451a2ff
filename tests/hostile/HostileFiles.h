// The small valid files the hostile-input tests start from, built here by
// hand from the layouts so that they check the tools rather than echo
// them, and the named mutations that make them hostile.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace velkor::hostile {

using Bytes = std::vector<std::uint8_t>;

// One named mutation: the hostile file it makes and what the tool's
// one-line refusal must name.
struct Mutation {
  const char* name;
  std::function<Bytes()> file;
  const char* fault;  // part of the one line
};

void put(Bytes& bytes, std::size_t at, std::size_t width, std::uint64_t value);
std::uint64_t get(const Bytes& bytes, std::size_t at, std::size_t width);

// A section with the 4-byte header.
Bytes section(std::uint8_t type, const Bytes& data);
// Sections back to back, each at a 4-byte boundary.
Bytes sectionStream(const std::vector<Bytes>& sections);
// A GUID-defined LZMA section holding `stream` compressed.
Bytes lzmaSection(const Bytes& stream);

// An FFS file: the header checksum set, the data checksum the fixed 0xAA,
// and the state "header and data valid" as written for erase polarity 0.
Bytes ffsFile(std::uint8_t nameTag, std::uint8_t type, const Bytes& data, std::uint8_t attributes = 0);
// Sets the header checksum of the file at `at` again after a change.
void resealFileHeader(Bytes& bytes, std::size_t at);

struct VolumeShape {
  std::uint32_t attributes = 0x0007FEFF;  // erase polarity 1, 128-byte alignment
  std::uint32_t blockSize = 8;
};

// A volume of `length` bytes (a multiple of the block size) holding the
// files at 8-byte boundaries, the rest erased.
Bytes volume(const std::vector<Bytes>& files, std::size_t length, const VolumeShape& shape = {});
// Sets the checksum of the volume header at `at` again after a change.
void resealVolumeHeader(Bytes& bytes, std::size_t at);

struct FlashShape {
  std::uint32_t peiAttributes = 0x000CFEFF;  // erase polarity 1, 4 KiB alignment for the tiny image
  std::vector<Bytes> moreVolumeImages{};  // volumes after the PEI volume in the compressed stream
  std::vector<Bytes> morePeiFiles{};      // files after the PEIM in the PEI volume
  std::size_t peiLength = 0x8000;         // a multiple of 4 KiB
  Bytes streamTail{};                     // sections after the volume images in the compressed stream
};

// A flash image laid out as the tool expects, small: one volume whose one
// file holds an LZMA section whose stream holds the PEI volume (one PEIM,
// room for more) as a volume-image section.
Bytes smallFlash(const FlashShape& shape = {});

// `count` empty raw sections back to back: many items in few bytes, and
// fewer still once compressed.
Bytes emptySections(std::size_t count);

// The PEI a-priori file listing `names` in its one raw section.
Bytes aprioriFile(const std::vector<Bytes>& names);

// The name of a file made by ffsFile or peimFile with that tag.
Bytes fileName(std::uint8_t nameTag);

// Where things sit in smallFlash.
inline constexpr std::size_t kOuterVolumeAt = 0;
inline constexpr std::size_t kOuterFileAt = 0x48;
inline constexpr std::size_t kLzmaSectionAt = kOuterFileAt + 24;
inline constexpr std::size_t kLzmaSizeAt = kLzmaSectionAt + 24 + 5;

// `levels` volumes, each the only content of a volume-image section of a
// file of the one around it.
Bytes nestedVolumes(int levels);

// A PEIM file holding the tiny PE32 image; `sectionAlignment` goes into its
// optional header and `attributes` into the file header.
Bytes peimFile(std::uint8_t nameTag, std::uint32_t sectionAlignment = 0x1000, std::uint8_t attributes = 0);

// The tiny PE32 image with its section alignment set.
Bytes peImage(std::uint32_t sectionAlignment = 0x1000);

// The tiny PE32 image with a .reloc section holding one HIGHLOW fixup of
// the first word of its code.
Bytes relocatedPeImage();

// Where the fields of a PE32 image are: its optional header, and the
// header of its section `index`.
std::size_t optionalHeaderAt(const Bytes& pe);
std::size_t sectionHeaderAt(const Bytes& pe, std::size_t index);

// A PEIM file (tag 0x01) holding `image`, a PE32 or TE image by its
// signature.
Bytes peimHolding(const Bytes& image);

// A PE32 image of `sections` sections (code first, the debug directory's
// last, empty ones between) whose debug directory holds `debugEntries`
// empty entries and ends its section, as lld-link lays it out.
Bytes wideDebugImage(std::size_t sections, std::size_t debugEntries);

// A TE image of the tiny PE32 image's code, with `sections` in its table.
Bytes teImage(std::uint8_t sections = 1);

}  // namespace velkor::hostile
