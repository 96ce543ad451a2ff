// The one check of a lone FFS file, as a volume writer takes it, velkor's
// insertion places it and a trial boots it: what every user of an FFS file
// from outside relies on before it goes into a volume.
#pragma once

#include <string>

#include "formats/Bytes.h"
#include "formats/FfsFile.h"

namespace velkor::formats {

// The bytes hold exactly one sealed file: a whole 24-byte header with its
// checksum, a size that is the whole, the state "header and data valid" in
// the erase-polarity-0 form a packager writes (a volume writer stores it
// for its own polarity), the data checksum, and sections that fill the
// data. Bytes of another kind (a PE32 or TE image, a volume) are a
// WrongKindError; anything else a FormatError naming `source`.
FileHeader checkFfsFile(ByteView bytes, const std::string& source);

struct PeimFile {
  std::string source;  // for messages
  Bytes bytes;
  FileHeader header;
};

// checkFfsFile, and a PEIM holding a PE32 or TE section whose image the
// loader would run.
PeimFile checkPeimFile(std::string source, Bytes bytes);

}  // namespace velkor::formats
