// HOBs as JSON: the HOB list as objects (index, type, length, name), and a
// VelkorHob with its header fields, its 40 data bytes, the level byte
// (data byte 40) and the reserved bytes 41-47.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/Base.h"
#include "sim/model/HobMemory.h"

namespace velkor::sim {

nlohmann::ordered_json hobListJson(const std::vector<HobRecord>& hobs);

// A VelkorHob from its header fields and its data bytes (those after the
// GUID HOB header); `headerReserved` is null where it was not seen. A part
// the data is too short to hold is null.
nlohmann::ordered_json velkorHobJson(uint16_t type, uint16_t length, std::optional<uint32_t> headerReserved,
                                     const EFI_GUID& name, std::span<const uint8_t> data);

// The same from the whole HOB, which is at least a GUID HOB header long.
nlohmann::ordered_json velkorHobJson(std::span<const uint8_t> hob);

}  // namespace velkor::sim
