// What llvm-readobj and the linker's map say about the image, read into
// plain values for the tests.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace velkor::image_test {

struct ReportedSection {
  std::string name;
  std::uint64_t virtualAddress = 0;
  std::uint64_t virtualSize = 0;
  std::uint64_t rawDataSize = 0;
  std::vector<std::string> flags;  // e.g. "IMAGE_SCN_MEM_WRITE"

  bool has(const std::string& flag) const;
};

// The "Sections [" block of llvm-readobj --sections output.
std::vector<ReportedSection> parseReadobjSections(const std::string& output);

// A number as llvm-readobj prints it: "0x220" or "1280".
std::uint64_t parseNumber(const std::string& text);

// The "Rva+Base" column of the link map's line for Symbol, if listed.
std::optional<std::uint64_t> mapSymbolAddress(const std::string& map, const std::string& symbol);

}  // namespace velkor::image_test
