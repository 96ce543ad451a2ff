// The boot modes' names, as platform/PeiServices.h defines their values.
#include "sim/model/BootModeName.h"

#include "platform/PeiServices.h"

namespace velkor::sim {

namespace {

// Keeps one table of boot modes that both functions walk: parsing returns the value beside a
// matching name, and the listing copies the names in table order. A mode added to the table is
// therefore both accepted and listed.
struct NamedMode {
  std::string_view name;
  EFI_BOOT_MODE mode;
};

// The # operator takes the argument's spelling before any macro expansion, so the text and the
// value come from one identifier and cannot drift apart.
#define VELKOR_NAMED_MODE(mode) {#mode, mode}
constexpr NamedMode kModes[] = {
    VELKOR_NAMED_MODE(BOOT_WITH_FULL_CONFIGURATION),
    VELKOR_NAMED_MODE(BOOT_WITH_MINIMAL_CONFIGURATION),
    VELKOR_NAMED_MODE(BOOT_ASSUMING_NO_CONFIGURATION_CHANGES),
    VELKOR_NAMED_MODE(BOOT_WITH_FULL_CONFIGURATION_PLUS_DIAGNOSTICS),
    VELKOR_NAMED_MODE(BOOT_WITH_DEFAULT_SETTINGS),
    VELKOR_NAMED_MODE(BOOT_ON_S4_RESUME),
    VELKOR_NAMED_MODE(BOOT_ON_S5_RESUME),
    VELKOR_NAMED_MODE(BOOT_WITH_MFG_MODE_SETTINGS),
    VELKOR_NAMED_MODE(BOOT_ON_S2_RESUME),
    VELKOR_NAMED_MODE(BOOT_ON_S3_RESUME),
    VELKOR_NAMED_MODE(BOOT_ON_FLASH_UPDATE),
    VELKOR_NAMED_MODE(BOOT_IN_RECOVERY_MODE),
};
#undef VELKOR_NAMED_MODE

}  // namespace

std::optional<EFI_BOOT_MODE> parseBootModeName(std::string_view name) {
  for (const NamedMode& m : kModes) {
    // The match is exact and case-sensitive, so "boot_in_recovery_mode" gives nothing.
    if (m.name == name) return m.mode;
  }
  return std::nullopt;
}

std::vector<std::string> bootModeNames() {
  std::vector<std::string> names;
  for (const NamedMode& m : kModes) names.emplace_back(m.name);
  return names;
}

}  // namespace velkor::sim
