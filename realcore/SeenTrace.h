// The trace of a firmware run, as typed events: what the board PEIM saw of
// the module, decoded into the board model's own events and port traffic
// grouped as the model groups it, beside the board PEIM's own steps that
// have no counterpart in the model (putting its PPIs in place, setting the
// boot mode). Each renders as a line and as JSON in the model's forms.
#pragma once

#include <string>
#include <variant>

#include <nlohmann/json.hpp>

#include "platform/Base.h"
#include "sim/model/TraceFold.h"

namespace velkor::realcore {

// One of the board PEIM's PPIs installed, in place of the firmware's own
// where it replaced one.
struct PpiPlaced {
  EFI_GUID guid;
  bool replaced;
  EFI_STATUS status;
  bool operator==(const PpiPlaced&) const;
};

struct BootModeSet {
  EFI_BOOT_MODE mode;
  EFI_STATUS status;
  bool operator==(const BootModeSet&) const = default;
};

using SeenEntry = std::variant<PpiPlaced, BootModeSet, sim::TraceEntry>;

// "ppi   install EFI_PEI_SMBUS2_PPI_GUID -> EFI_SUCCESS",
// "boot  set     0x20 -> EFI_SUCCESS", or the model's own line.
std::string seenLine(const SeenEntry& entry);

// The model's JSON for its events; the board PEIM's own steps as kinds
// "ppi" (operation "install", with status and "replaced") and "boot"
// (operation "set_mode"). "text" is seenLine, made valid UTF-8.
nlohmann::ordered_json seenJson(const SeenEntry& entry);

}  // namespace velkor::realcore
