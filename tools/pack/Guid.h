// File GUIDs for the packager: registry-form text to the 16 bytes of the
// EFI_GUID layout (Data1..Data3 little-endian, then Data4 as written).
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace velkor::pack {

using GuidBytes = std::array<std::uint8_t, 16>;

// Accepts "e17a1e13-1bcb-44ad-aaf4-c2fd02fe8ae6" in either case, with or
// without braces; anything else is a PackError.
GuidBytes parseGuid(std::string_view text);

// The upper-case registry form, as INF files write it.
std::string guidText(const GuidBytes& guid);

}  // namespace velkor::pack
