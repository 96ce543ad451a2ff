// The modelled variable store.
#include "sim/VariableStore.h"

#include "sim/Guid.h"

namespace velkor::sim {

// Answers a variable read from the loaded list; the first entry that matches both name and GUID
// decides.
VariableAnswer VariableStore::get(std::u16string_view name, const EFI_GUID& guid, uint64_t sizeIn,
                                  bool hasBuffer) const {
  for (const VariableSpec& v : variables_) {
    if (v.name != name || !sameGuid(v.guid, guid)) continue;
    // A status set in the scenario wins over the size and buffer checks.
    if (v.status) return {*v.status, sizeIn, nullptr};
    // With 4 bytes stored and sizeIn 2, the answer carries size 4.
    if (sizeIn < v.data.size()) return {EFI_BUFFER_TOO_SMALL, v.data.size(), nullptr};
    if (!hasBuffer && !v.data.empty()) return {EFI_INVALID_PARAMETER, sizeIn, nullptr};
    return {EFI_SUCCESS, v.data.size(), &v.data};
  }
  return {EFI_NOT_FOUND, sizeIn, nullptr};
}

}  // namespace velkor::sim
