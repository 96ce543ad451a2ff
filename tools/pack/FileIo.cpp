// Whole-file reads and writes.
#include "tools/pack/FileIo.h"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <iterator>

#include "tools/pack/PackError.h"

namespace velkor::pack {

// Loads a whole file into memory or replaces a file's contents, in binary mode so that no newline
// translation alters the bytes.
Bytes readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw PackError("cannot read " + path + ": " + std::strerror(errno));
  Bytes data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) throw PackError("cannot read " + path);
  return data;
}

void writeFile(const std::string& path, ByteView data) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  if (!out) throw PackError("cannot write " + path + ": " + std::strerror(errno));
  out.write(reinterpret_cast<const char*>(data.data()), static_cast<std::streamsize>(data.size()));
  // Closing flushes what the stream still buffers, so a failure at that point, such as a full
  // disk, shows in the stream state tested next.
  out.close();
  if (!out) throw PackError("cannot write " + path);
}

}  // namespace velkor::pack
