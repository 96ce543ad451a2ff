// Reading and writing whole files.
#include "tools/velkor-fv/FileIo.h"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <iterator>

#include "tools/velkor-fv/FvError.h"

namespace velkor::fv {

// Loads and stores whole files in binary mode, turning stream failures into FvErrors that begin
// with the path.
Bytes readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw FvError(path + ": cannot open: " + std::strerror(errno));
  // The extra parentheses keep this from being parsed as a function declaration.
  Bytes bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) throw FvError(path + ": read failed");
  return bytes;
}

void writeFile(const std::string& path, ByteView bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  if (!out) throw FvError(path + ": cannot create: " + std::strerror(errno));
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  // Closing flushes buffered bytes, so a write that fails only then is still seen by the test
  // below.
  out.close();
  if (!out) throw FvError(path + ": write failed");
}

}  // namespace velkor::fv
