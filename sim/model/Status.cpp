// EFI_STATUS names for host code.
#include "sim/model/Status.h"

#include <charconv>

#include "debug/StatusName.h"
#include "formats/HexText.h"

namespace velkor::sim {

namespace {

// Every named code lies in one of these classes; they are searched rather
// than keeping a second table of names.
constexpr EFI_STATUS kClassBases[] = {0x00000000u, 0x20000000u, 0x60000000u,
                                      0x80000000u, 0xA0000000u, 0xC0000000u, 0xE0000000u};

}  // namespace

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
  for (EFI_STATUS base : kClassBases) {
    for (EFI_STATUS index = 0; index < 64; ++index) {
      const CHAR8* name = StatusName(base | index);
      if (name != nullptr && text == name) return base | index;
    }
  }
  return std::nullopt;
}

std::vector<std::string> statusNames() {
  std::vector<std::string> names;
  for (EFI_STATUS base : kClassBases) {
    for (EFI_STATUS index = 0; index < 64; ++index) {
      if (const CHAR8* name = StatusName(base | index)) names.emplace_back(name);
    }
  }
  return names;
}

}  // namespace velkor::sim
