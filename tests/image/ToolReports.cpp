// Reading llvm-readobj's section list and the link map.
#include "tests/image/ToolReports.h"

#include <algorithm>
#include <sstream>

#include "tests/image/ToolText.h"

namespace velkor::image_test {

// Compares whole names, so a shortened flag name does not match.
bool ReportedSection::has(const std::string& flag) const {
  return std::find(flags.begin(), flags.end(), flag) != flags.end();
}

// Base 0 lets the prefix decide: "0x220" gives 544 and "1280" stays decimal, but a leading zero
// would mean octal. Text without a number, the empty string included, throws.
std::uint64_t parseNumber(const std::string& text) { return std::stoull(text, nullptr, 0); }

std::vector<ReportedSection> parseReadobjSections(const std::string& output) {
  std::vector<ReportedSection> sections;
  bool inCharacteristics = false;
  for (const std::string& line : splitLines(output)) {
    std::istringstream words(line);
    std::string key;
    words >> key;
    // The brace and the exact word keep the enclosing "Sections [" line from opening an entry.
    if (key == "Section" && line.find('{') != std::string::npos) {
      sections.emplace_back();
      inCharacteristics = false;
    } else if (sections.empty()) {
      // Header fields printed before the first section share key names with it and must not be
      // stored.
      continue;
    } else if (key == "Name:") {
      words >> sections.back().name;
    } else if (key == "VirtualSize:") {
      sections.back().virtualSize = parseNumber(fieldValue(line, "VirtualSize"));
    } else if (key == "VirtualAddress:") {
      sections.back().virtualAddress = parseNumber(fieldValue(line, "VirtualAddress"));
    } else if (key == "RawDataSize:") {
      sections.back().rawDataSize = parseNumber(fieldValue(line, "RawDataSize"));
    } else if (key == "Characteristics") {
      inCharacteristics = true;
    } else if (key == "]") {
      inCharacteristics = false;
    } else if (inCharacteristics && key.rfind("IMAGE_SCN_", 0) == 0) {
      // Keeps the first word, dropping the value printed after the flag.
      sections.back().flags.push_back(key);
    }
  }
  return sections;
}

std::optional<std::uint64_t> mapSymbolAddress(const std::string& map, const std::string& symbol) {
  for (const std::string& line : splitLines(map)) {
    std::istringstream words(line);
    std::string sectionOffset, name, address;
    words >> sectionOffset >> name >> address;
    // The colon marks a section:offset column, which sets symbol rows apart from other lines.
    if (name == symbol && sectionOffset.find(':') != std::string::npos && !address.empty()) {
      // The map's addresses are hexadecimal without a prefix, so the base is given explicitly.
      return std::stoull(address, nullptr, 16);
    }
  }
  return std::nullopt;
}

}  // namespace velkor::image_test
