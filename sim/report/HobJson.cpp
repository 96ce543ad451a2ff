// The JSON form of HOBs.
#include "sim/report/HobJson.h"

#include <algorithm>
#include <cstddef>
#include <cstring>

#include "module/VelkorPei.h"
#include "platform/Hob.h"
#include "sim/report/JsonValues.h"

namespace velkor::sim {

using formats::hexDigits;

namespace {

using json = nlohmann::ordered_json;

// Turns HOB records into JSON, both as a general list and field by field for a VelkorHob.
// hobListJson checks each record's type and size before it reads a GUID. The whole-HOB
// velkorHobJson reads the header fields and passes them with the remaining bytes to the other
// overload, which slices the data. Data that is too short gives null instead of an error.
constexpr size_t kGuidHobHeader = sizeof(EFI_HOB_GUID_TYPE);

// Makes no bounds check: the caller must ensure that `at` plus sizeof(T) fits in `bytes`. memcpy
// allows any alignment, and the value is taken in the host's byte order.
template <typename T>
T read(std::span<const uint8_t> bytes, size_t at) {
  T value;
  std::memcpy(&value, bytes.data() + at, sizeof value);
  return value;
}

// Bytes [from, to) as hex, cut at the end of `bytes`; null when none is there.
json hexRange(std::span<const uint8_t> bytes, size_t from, size_t to) {
  // Equality counts as nothing there, so an empty tail is null and not an empty string. The test
  // also keeps subspan within its precondition. With 45 bytes, the range 41 to 48 gives the four
  // bytes 41-44.
  if (bytes.size() <= from) return nullptr;
  return hexDigits(bytes.subspan(from, std::min(to, bytes.size()) - from));
}

}  // namespace

nlohmann::ordered_json hobListJson(const std::vector<HobRecord>& hobs) {
  json list = json::array();
  for (const HobRecord& hob : hobs) {
    // A GUID extension shorter than its own header is listed with null name and data, because
    // reading the name would run past its end.
    const bool guided = hob.type == EFI_HOB_TYPE_GUID_EXTENSION && hob.bytes.size() >= kGuidHobHeader;
    const std::span<const uint8_t> bytes(hob.bytes);
    list.push_back({{"index", hob.index},
                    {"type", hob.type},
                    {"type_name", hobTypeName(hob.type)},
                    {"length", hob.length},
                    {"name", guided ? guidJson(read<EFI_GUID>(bytes, offsetof(EFI_HOB_GUID_TYPE, Name))) : json()},
                    {"data", guided ? hexRange(bytes, kGuidHobHeader, bytes.size()) : json()}});
  }
  return list;
}

nlohmann::ordered_json velkorHobJson(uint16_t type, uint16_t length, std::optional<uint32_t> headerReserved,
                                     const EFI_GUID& name, std::span<const uint8_t> data) {
  // The struct offsets count from the start of the HOB while `data` starts after the header, so
  // the header size is taken off each. The level lands at 40 and kEnd at 48.
  constexpr size_t kZeroed = offsetof(VelkorHob, Zeroed) - kGuidHobHeader;
  constexpr size_t kLevel = offsetof(VelkorHob, Level) - kGuidHobHeader;
  constexpr size_t kReserved = offsetof(VelkorHob, Reserved) - kGuidHobHeader;
  constexpr size_t kEnd = sizeof(VelkorHob) - kGuidHobHeader;
  return {{"header",
           {{"type", type},
            {"length", length},
            {"reserved", headerReserved ? json(*headerReserved) : json()},
            {"name", guidJson(name)}}},
          {"data", hexRange(data, kZeroed, kLevel)},
          {"level", data.size() > kLevel ? json(data[kLevel]) : json()},
          {"reserved", hexRange(data, kReserved, kEnd)}};
}

nlohmann::ordered_json velkorHobJson(std::span<const uint8_t> hob) {
  return velkorHobJson(read<uint16_t>(hob, offsetof(EFI_HOB_GENERIC_HEADER, HobType)),
                       read<uint16_t>(hob, offsetof(EFI_HOB_GENERIC_HEADER, HobLength)),
                       read<uint32_t>(hob, offsetof(EFI_HOB_GENERIC_HEADER, Reserved)),
                       read<EFI_GUID>(hob, offsetof(EFI_HOB_GUID_TYPE, Name)), hob.subspan(kGuidHobHeader));
}

}  // namespace velkor::sim
