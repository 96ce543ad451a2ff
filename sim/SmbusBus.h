// The SMBus behind the SMBus2 PPI: the controller at 0x1F as a 256-byte
// register file, and faults injected per transaction.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "sim/Scenario.h"

namespace velkor::sim {

// The status of a transaction, and the byte it puts into the caller's
// buffer, if any: a read-byte that succeeded, or one that a fault rule with
// junk failed.
struct SmbusAnswer {
  EFI_STATUS status;
  std::optional<uint8_t> byte;
};

class SmbusBus {
 public:
  // The controller's registers and the fault rules from now on, and no
  // transaction made yet.
  void load(const std::array<uint8_t, 256>& registers, const std::vector<SmbusFault>& faults) {
    registers_ = registers;
    faults_ = faults;
    transactions_ = 0;
  }

  // One transaction. A device address other than the controller's (any bit
  // beyond the 7-bit address included) is a bus error, as no device answers.
  SmbusAnswer execute(uint64_t address, uint64_t command, uint32_t operation, bool pec, uint64_t length,
                      uint8_t writeValue);

  const std::array<uint8_t, 256>& registers() const { return registers_; }
  void setRegister(uint8_t index, uint8_t value) { registers_[index] = value; }
  // The next transaction fails, before any rule of the scenario applies.
  void failNext(EFI_STATUS status) {
    faults_.insert(faults_.begin(), SmbusFault{SmbusOp::Any, std::nullopt, transactions_, status});
  }
  unsigned transactions() const { return transactions_; }

 private:
  const SmbusFault* faultFor(unsigned ordinal, uint32_t operation, uint64_t command) const;

  std::array<uint8_t, 256> registers_{};
  std::vector<SmbusFault> faults_;
  unsigned transactions_ = 0;
};

}  // namespace velkor::sim
