// Whole-file reads that are bounded and writes that are atomic. Failures are
// FormatErrors whose message begins with the path.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <span>
#include <vector>

namespace velkor::formats {

// The bytes of a regular file of at most maxBytes. Anything else (a
// directory, a FIFO, a device) is refused before a byte is read, a larger
// file before it is read whole, and a file that grows past maxBytes while
// it is read is refused too.
std::vector<std::uint8_t> readFileBounded(const std::filesystem::path& path, std::uint64_t maxBytes);

// The size of a regular file, refusing anything else as readFileBounded
// does, without reading it.
std::uint64_t regularFileSize(const std::filesystem::path& path);

// Writes bytes to a temporary file in the destination's folder, checking
// every write and the close, and renames it into place. On any failure the
// temporary file is removed and the destination is left as it was. An
// existing destination that is not a regular file is refused.
void writeFileAtomic(const std::filesystem::path& path, std::span<const std::uint8_t> bytes);

// The same, reading the temporary file back and handing its bytes to
// `check` before the rename; a check that throws leaves the destination as
// it was.
void writeFileAtomic(const std::filesystem::path& path, std::span<const std::uint8_t> bytes,
                     const std::function<void(std::span<const std::uint8_t>)>& check);

// Refuses an output path that names the same file as one of the inputs,
// which writing it would destroy.
void requireDistinctOutput(const std::filesystem::path& output, const std::vector<std::filesystem::path>& inputs);

}  // namespace velkor::formats
