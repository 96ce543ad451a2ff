// Whole-file reads and writes for velkor-fv; failures are FvErrors naming
// the path.
#pragma once

#include <string>

#include "tools/velkor-fv/Bytes.h"

namespace velkor::fv {

Bytes readFile(const std::string& path);
void writeFile(const std::string& path, ByteView bytes);

}  // namespace velkor::fv
