// EFI_STATUS names for host code.
#include "sim/Status.h"

#include <charconv>

#include "debug/StatusName.h"
#include "formats/HexText.h"

namespace velkor::sim {

std::string statusText(EFI_STATUS status) {
  if (const CHAR8* name = StatusName(status)) return name;
  return formats::hexNumber(status, 8);
}

std::optional<EFI_STATUS> parseStatus(std::string_view text) {
  if (text.starts_with("0x") || text.starts_with("0X")) {
    EFI_STATUS value = 0;
    auto [end, error] = std::from_chars(text.data() + 2, text.data() + text.size(), value, 16);
    if (error != std::errc{} || end != text.data() + text.size() || text.size() == 2) return std::nullopt;
    return value;
  }
  // Every named code lies in one of these classes; search them rather than
  // keeping a second table of names.
  static constexpr EFI_STATUS classBases[] = {0x00000000u, 0x20000000u, 0x60000000u,
                                              0x80000000u, 0xA0000000u, 0xC0000000u, 0xE0000000u};
  for (EFI_STATUS base : classBases) {
    for (EFI_STATUS index = 0; index < 64; ++index) {
      const CHAR8* name = StatusName(base | index);
      if (name != nullptr && text == name) return base | index;
    }
  }
  return std::nullopt;
}

}  // namespace velkor::sim
