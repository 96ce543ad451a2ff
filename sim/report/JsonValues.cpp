// The shared JSON values of the reports.
#include "sim/report/JsonValues.h"

#include "debug/StatusName.h"
#include "sim/model/Guid.h"

namespace velkor::sim {

// Builds the name and value pairs for statuses and GUIDs; the value is written even when no name
// is known.
nlohmann::ordered_json statusJson(EFI_STATUS status) {
  const CHAR8* name = StatusName(status);
  // A null name must become json(nullptr) explicitly, since a null character pointer would be
  // taken for a string.
  return {{"name", name ? nlohmann::ordered_json(name) : nlohmann::ordered_json(nullptr)}, {"value", status}};
}

nlohmann::ordered_json guidJson(const EFI_GUID& guid) {
  const auto name = knownGuidName(guid);
  return {{"name", name ? nlohmann::ordered_json(*name) : nlohmann::ordered_json(nullptr)}, {"value", guidText(guid)}};
}

}  // namespace velkor::sim
