// The JSON form of the values every report shares: a status as its name
// and value, a GUID as its known name and registry form, bytes as hex.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include <nlohmann/json.hpp>

#include "formats/HexText.h"
#include "platform/Base.h"

namespace velkor::sim {

// {"name": "EFI_NOT_FOUND", "value": 2147483662}; the name is null
// for a code without one.
nlohmann::ordered_json statusJson(EFI_STATUS status);

// {"name": "VelkorHobGuid", "value": "c3e0f7a2-..."}; the name is null for a
// GUID this project does not know.
nlohmann::ordered_json guidJson(const EFI_GUID& guid);

}  // namespace velkor::sim
