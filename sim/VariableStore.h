// The variables behind the read-only variable PPI: UTF-16 names under
// vendor GUIDs, with the status rules of GetVariable.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "sim/Scenario.h"

namespace velkor::sim {

struct VariableAnswer {
  EFI_STATUS status;
  uint64_t size;                     // written back to *DataSize
  const std::vector<uint8_t>* data;  // copied into the caller's buffer on success
};

class VariableStore {
 public:
  // Holds a copy of `variables` from now on, reusing the store's buffers.
  void load(const std::vector<VariableSpec>& variables) { variables_ = variables; }

  // EFI_NOT_FOUND for a missing variable; EFI_BUFFER_TOO_SMALL with the
  // needed size when `sizeIn` is short; EFI_INVALID_PARAMETER for a missing
  // data buffer that would have to be written.
  VariableAnswer get(std::u16string_view name, const EFI_GUID& guid, uint64_t sizeIn, bool hasBuffer) const;

 private:
  std::vector<VariableSpec> variables_;
};

}  // namespace velkor::sim
