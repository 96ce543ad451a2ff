// A flash image read once: its top-level volumes and the stretches between
// them, every volume's files, every file's sections, the volumes nested in
// volume-image sections and the section streams of LZMA-compressed
// sections, decompressed, each with its place; and the PEI volume among
// them. Everything is bounded and checked as it is read, so a value that
// exists is a sound image: the listing, the edits and the boot check work
// on the value and read nothing again.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "formats/Bytes.h"
#include "formats/FfsFile.h"
#include "formats/Guid.h"
#include "formats/Sections.h"
#include "formats/Volume.h"

namespace velkor::formats {

struct ImageVolume;

// A section of a file's data or of a decompressed stream.
struct ImageSection {
  SectionInfo info;                     // offsets within its stream
  std::optional<GuidedSection> guided;  // a GUID-defined section's header
  // An LZMA-compressed section: its stream, decompressed, and the sections
  // it holds. Other GUID-defined and compression sections are not expanded.
  bool expanded = false;
  Bytes stream;
  std::vector<ImageSection> sections;
  // A volume-image section: its volume (one).
  std::vector<ImageVolume> volume;
};

struct AprioriEntry {
  Guid name;
  bool inVolume = false;                     // a file of the same volume has that name
  std::optional<std::string> userInterface;  // of that file
};

struct ImageFile {
  FileHeader header;                         // offsets within its volume
  std::optional<std::string> userInterface;  // the first user-interface section's text
  std::vector<ImageSection> sections;        // none for a pad file
  bool aprioriFile = false;                  // the PEI or DXE a-priori file
  std::vector<AprioriEntry> apriori;         // the names it lists, in order
};

struct ImageVolume {
  std::size_t offset = 0;  // in the image, or in the data of the section holding it
  Volume volume;
  bool pei = false;  // holds the PEI core or a PEIM
  std::vector<ImageFile> files;
};

// A stretch of the image between top-level volumes that is no volume.
struct ImageGap {
  std::size_t offset = 0;
  std::size_t end = 0;
};

// Where the PEI volume lies: in a top-level volume, a file whose
// LZMA-compressed section's stream holds it in a volume-image section.
struct PeiVolumePlace {
  std::size_t volume = 0;   // index of the top-level volume
  std::size_t file = 0;     // index of the file in it
  std::size_t section = 0;  // index of the compressed section among the file's sections
  std::size_t inner = 0;    // index of the volume-image section in the stream
};

struct FlashImage {
  Bytes bytes;
  std::vector<ImageVolume> volumes;  // top-level, in order
  std::vector<ImageGap> gaps;
  std::optional<PeiVolumePlace> peiPlace;

  // The PEI volume and the parts that hold it. An image without one is a
  // FormatError saying what it lacks.
  const PeiVolumePlace& pei() const;
  const ImageVolume& peiVolume() const;
  const ImageSection& peiCompressedSection() const;
  ByteView peiVolumeBytes() const;
};

// Reads and checks the whole image, named `source` in what it refuses. A
// file of another kind (a PE32 or TE image, an FFS file) is a
// WrongKindError; anything unsound, unbounded or beyond the limits of
// Limits.h is a FormatError saying where.
FlashImage readFlashImage(Bytes bytes, const std::string& source);

// The same for an image an edit has just made: the LZMA section whose
// compressed data starts at `compressedOffset` of the image is taken to
// hold `stream`, which was compressed into it, instead of being
// decompressed again.
FlashImage readEditedFlashImage(Bytes bytes, std::size_t compressedOffset, Bytes stream);

}  // namespace velkor::formats
