// Reading the suites' hit files.
#include "bench/coverage/HitFile.h"

#include <algorithm>
#include <charconv>
#include <string_view>

#include "emu/coverage/BranchTable.h"
#include "formats/FileIo.h"
#include "formats/FormatError.h"

namespace velkor::coverage {

namespace {

namespace fs = std::filesystem;

// A line per branch way and per instruction of the largest image the tools
// load, with room to spare.
constexpr std::uint64_t kMaxHitFileBytes = 256ull << 20;

// The ways of a hit line, by its word; 0 for "ran".
bool wayOf(std::string_view word, std::uint8_t& ways) {
  if (word == "ran") ways = 0;
  else if (word == "both") ways = emu::kWentOn | emu::kWentAway;
  else if (word == "taken") ways = emu::kWentAway;
  else if (word == "not-taken") ways = emu::kWentOn;
  else return false;
  return true;
}

void readLine(std::string_view line, std::uint32_t imageSize, Hits& hits, const std::string& where) {
  const std::size_t space = line.find(' ');
  const std::string_view address = line.substr(0, space);
  const std::string_view word = space == std::string_view::npos ? std::string_view() : line.substr(space + 1);
  std::uint64_t rva = 0;
  const char* digits = address.data() + 2;
  const char* end = address.data() + address.size();
  const bool hex = address.size() > 2 && address.size() <= 2 + 8 && address.starts_with("0x") &&
                   std::from_chars(digits, end, rva, 16).ptr == end;
  std::uint8_t ways = 0;
  if (!hex || !wayOf(word, ways)) {
    throw HitFileError(where + ": expected \"0x<address> both|taken|not-taken|ran\", not \"" +
                       std::string(line.substr(0, 80)) + "\"");
  }
  if (rva >= imageSize) {
    throw HitFileError(where + ": the address " + std::string(address) + " lies beyond the image's " +
                       std::to_string(imageSize) + " bytes");
  }
  if (ways == 0) {
    hits.ran.insert(static_cast<std::uint32_t>(rva));
  } else {
    hits.ways[static_cast<std::uint32_t>(rva)] |= ways;
  }
}

}  // namespace

Hits readHits(const std::vector<fs::path>& paths, std::uint32_t imageSize) {
  Hits hits;
  for (const fs::path& path : paths) {
    std::vector<std::uint8_t> bytes;
    try {
      bytes = formats::readFileBounded(path, kMaxHitFileBytes);
    } catch (const formats::FormatError& e) {
      throw HitFileError(e.what());
    }
    const std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    if (!text.empty() && !text.ends_with('\n')) throw HitFileError(path.string() + ": the last line is cut short");
    std::size_t at = 0;
    for (unsigned number = 1; at < text.size(); ++number) {
      const std::size_t newline = text.find('\n', at);
      readLine(text.substr(at, newline - at), imageSize, hits, path.string() + ":" + std::to_string(number));
      at = newline + 1;
    }
  }
  return hits;
}

std::vector<fs::path> hitFilesIn(const fs::path& dir) {
  std::vector<fs::path> files;
  std::error_code error;
  for (fs::directory_iterator it(dir, error), end; !error && it != end; it.increment(error)) {
    if (it->path().extension() == ".hits") files.push_back(it->path());
  }
  if (error) throw HitFileError(dir.string() + ": cannot list the hit files: " + error.message());
  std::sort(files.begin(), files.end());
  return files;
}

}  // namespace velkor::coverage
