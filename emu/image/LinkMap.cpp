// Reading the lld-link map.
#include "emu/image/LinkMap.h"

#include <cxxabi.h>

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <sstream>

#include "emu/image/ImageError.h"
#include "formats/FileIo.h"

namespace velkor::emu {

namespace {

// Turns the text of a linker map into a list of symbols sorted by RVA, and answers lookups on it
// by name or by address. readLinkMap loads the file, LinkMap::parse goes through it line by line,
// and plainSymbolName strips each name before it is stored. Addresses stay absolute until the
// whole text has been read; then the preferred load address is subtracted from each. describe
// depends on the sorted order, while rvaOf scans the list from its lowest RVA.
std::optional<uint64_t> parseHex(std::string_view text) {
  uint64_t value = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, 16);
  if (error != std::errc() || end != text.data() + text.size() || text.empty()) return std::nullopt;
  return value;
}

// "0001:00000923", a section and offset.
bool isSectionOffset(std::string_view text) {
  // The length test comes first, so text[4] and both substr calls stay in range: 4 digits, the
  // colon and 8 digits make 13.
  return text.size() == 13 && text[4] == ':' && parseHex(text.substr(0, 4)) && parseHex(text.substr(5));
}

}  // namespace

// One leading underscore goes, and only what then begins with _Z is demangled, so
// "__ModuleEntryPoint" gives "_ModuleEntryPoint".
std::string plainSymbolName(std::string_view linkName) {
  std::string name(linkName.starts_with('_') ? linkName.substr(1) : linkName);
  if (!name.starts_with("_Z")) return name;
  int status = 0;
  // __cxa_demangle returns memory from malloc, so it must be released with free and not with
  // delete.
  std::unique_ptr<char, decltype(&std::free)> demangled(abi::__cxa_demangle(name.c_str(), nullptr, nullptr, &status),
                                                        &std::free);
  if (status != 0 || demangled == nullptr) return name;
  std::string text = demangled.get();
  // Parameters go before the scope is looked for, or a "::" in a parameter type would be taken for
  // it: "a::f(b::C)" becomes "a::f", then "f".
  text = text.substr(0, text.find('('));
  const size_t scope = text.rfind("::");
  return scope == std::string::npos ? text : text.substr(scope + 2);
}

LinkMap LinkMap::parse(std::string_view text) {
  std::optional<uint64_t> base;
  LinkMap map;
  std::istringstream lines{std::string(text)};
  constexpr std::string_view kBaseLine = "Preferred load address is ";
  for (std::string line; std::getline(lines, line);) {
    const size_t at = line.find(kBaseLine);
    if (at != std::string::npos) {
      std::string value = line.substr(at + kBaseLine.size());
      // getline leaves the \r of a CRLF line end, which parseHex would reject. For a value of
      // blanks only, npos + 1 is 0 and the whole string is erased.
      value.erase(value.find_last_not_of(" \r") + 1);
      base = parseHex(value);
      continue;
    }
    std::istringstream fields(line);
    std::string place, name, address;
    if (!(fields >> place >> name >> address) || !isSectionOffset(place)) continue;
    // A line that begins like a symbol but has no hex number as its third field is skipped.
    if (auto value = parseHex(address)) map.symbols_.push_back({plainSymbolName(name), static_cast<uint32_t>(*value)});
  }
  if (!base) throw ImageError("not a link map: no preferred load address");
  if (map.symbols_.empty()) throw ImageError("the link map lists no symbols");
  for (Symbol& s : map.symbols_) s.rva -= static_cast<uint32_t>(*base);
  // Stable, so symbols at one address keep the order of the map; describe then names the last of
  // them.
  std::stable_sort(map.symbols_.begin(), map.symbols_.end(),
                   [](const Symbol& a, const Symbol& b) { return a.rva < b.rva; });
  return map;
}

// Different functions can share a plain name, such as overloads; the one with the lowest RVA is
// returned.
std::optional<uint32_t> LinkMap::rvaOf(std::string_view name) const {
  for (const Symbol& s : symbols_) {
    if (s.name == name) return s.rva;
  }
  return std::nullopt;
}

// Takes the last symbol at or below the address: with symbols at 0x220 and 0x300, 0x243 is the
// first one "+0x23". Nothing bounds the last symbol, so an address far past it still gets its
// name.
std::optional<std::string> LinkMap::describe(uint32_t rva) const {
  auto after = std::upper_bound(symbols_.begin(), symbols_.end(), rva,
                                [](uint32_t value, const Symbol& s) { return value < s.rva; });
  if (after == symbols_.begin()) return std::nullopt;
  const Symbol& s = *std::prev(after);
  char offset[16];
  std::snprintf(offset, sizeof offset, "+0x%x", rva - s.rva);
  return s.name + offset;
}

LinkMap readLinkMap(const std::string& path) {
  std::error_code error;
  if (std::filesystem::is_directory(path, error)) throw ImageError(path + ": is a directory, not a link map");
  if (!std::filesystem::exists(path, error)) {
    const std::error_code why = error ? error : std::make_error_code(std::errc::no_such_file_or_directory);
    throw ImageError(path + ": cannot open the link map: " + why.message());
  }
  const std::vector<uint8_t> bytes = formats::readFileBounded(path, kMaxLinkMapBytes);
  try {
    return LinkMap::parse(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
  } catch (const ImageError& e) {
    throw ImageError(path + ": " + e.what());
  }
}

}  // namespace velkor::emu
