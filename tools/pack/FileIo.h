// Whole-file reads and writes for the packager, failing with a PackError
// that names the file.
#pragma once

#include <string>

#include "tools/pack/Bytes.h"

namespace velkor::pack {

Bytes readFile(const std::string& path);

void writeFile(const std::string& path, ByteView data);

}  // namespace velkor::pack
