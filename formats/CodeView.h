// The debug directory of PE32 and TE images and the CodeView entry by which
// PEI cores and debuggers name an image: a PDB 2.0 ("NB10") record holding
// the PDB file name.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "formats/Bytes.h"

namespace velkor::formats {

inline constexpr std::size_t kDebugEntrySize = 28;
inline constexpr std::uint32_t kDebugTypeCodeView = 2;

// One entry of an image's debug directory.
struct DebugEntry {
  std::uint32_t type = 0;      // 2: CodeView, 16: reproducible build
  std::uint32_t dataSize = 0;  // of the record it points at
};

// The entries of the debug directory of a PE32 or TE image; a directory or
// a record outside the image's data is a FormatError.
std::vector<DebugEntry> debugEntries(ByteView imageFile);

// The PDB file name of the image's CodeView entry (NB10 or RSDS record),
// or nothing when it has none.
std::optional<std::string> codeViewName(ByteView imageFile);

// Adds a CodeView entry naming PdbName to the debug directory of a PE32
// image. The directory must end the section that holds it (as lld-link
// places it, last in .rdata) and only discardable sections (.reloc) may
// follow; those move up to make room, nothing else moves. An image that
// already has a CodeView entry, a symbol table or a checksum is a
// FormatError, as is a name that is empty or not printable ASCII.
Bytes addCodeViewEntry(ByteView peFile, std::string_view pdbName);

}  // namespace velkor::formats
