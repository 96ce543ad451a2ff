// The symbols of the image's lld-link map, by RVA, with C++ names shown
// plainly ("VelkorPeiInit"), so that the emulator can find the debug-text
// observer and say in which function a guest address lies.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velkor::emu {

class LinkMap {
 public:
  struct Symbol {
    std::string name;  // without decoration, parameters or namespace
    uint32_t rva;
  };

  // Throws ImageError when the text has no load address or no symbols.
  static LinkMap parse(std::string_view text);

  std::optional<uint32_t> rvaOf(std::string_view name) const;
  // "VelkorPeiInit+0x23", or nothing before the first symbol.
  std::optional<std::string> describe(uint32_t rva) const;
  // Every symbol, by RVA.
  const std::vector<Symbol>& symbols() const { return symbols_; }

 private:
  std::vector<Symbol> symbols_;  // by RVA
};

// A linker's symbol name as the map shows it plainly:
// "__Z13VelkorPeiInitPP16EFI_PEI_SERVICES..." gives "VelkorPeiInit".
std::string plainSymbolName(std::string_view linkName);

// The largest map read: the map of a 4 KiB image takes 5 KiB.
inline constexpr uint64_t kMaxLinkMapBytes = 4u << 20;

// Reads and parses a map file of at most kMaxLinkMapBytes; the message
// then begins with its path.
LinkMap readLinkMap(const std::string& path);

}  // namespace velkor::emu
