// Where a flash image keeps its PEI volume: in a top-level volume, a file
// whose LZMA-compressed GUID-defined section decompresses to a section
// stream of volume images, the PEI volume among them. Finding it, and
// writing the image again around a changed PEI volume.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "formats/Bytes.h"
#include "formats/FfsFile.h"
#include "formats/Sections.h"
#include "formats/Volume.h"

namespace velkor::fv {

using formats::Bytes;
using formats::ByteView;
using formats::FileHeader;
using formats::GuidedSection;
using formats::SectionInfo;
using formats::Volume;

struct CompressedPeiVolume {
  std::size_t outerOffset = 0;  // of the top-level volume in the image
  Volume outer;
  FileHeader file;            // the file holding the compressed section, within the outer volume
  SectionInfo section;        // the compressed section, within the file's data
  GuidedSection guided;       // its header, offsets within the file's data
  Bytes decompressed;         // the section stream it holds
  std::size_t peiOffset = 0;  // of the PEI volume within the decompressed stream
  Volume pei;
};

// The offsets of the top-level volumes of a flash image, in order: volumes
// back to back, searched for at 8-byte steps across anything else.
std::vector<std::size_t> topLevelVolumes(ByteView image);

// True when the volume holds the PEI core or a PEIM.
bool isPeiVolume(const Volume& volume);

// Finds the PEI volume of Image. No such structure is a FormatError.
CompressedPeiVolume findCompressedPeiVolume(ByteView image);

// Image with the PEI volume replaced by NewPei (of the same length): the
// stream recompressed, the section, file and free space rewritten. A result
// that does not fit where the file was is a FormatError.
Bytes rewriteImage(ByteView image, const CompressedPeiVolume& where, ByteView newPei);

}  // namespace velkor::fv
