// The modelled SMBus and the controller at 0x1F.
#include "sim/SmbusBus.h"

#include "platform/RegisterAccess.h"

namespace velkor::sim {

// Answers SMBus transactions from a register array, with injected faults taking precedence.
// execute numbers each transaction and asks faultFor for the first rule whose conditions all hold;
// only without one does it check the request and touch the registers. Numbering restarts at 0 with
// load and includes transactions that fail.
const SmbusFault* SmbusBus::faultFor(unsigned ordinal, uint32_t operation, uint64_t command) const {
  for (const SmbusFault& f : faults_) {
    if (f.op == SmbusOp::Read && operation != EfiSmbusReadByte) continue;
    if (f.op == SmbusOp::Write && operation != EfiSmbusWriteByte) continue;
    if (f.command && *f.command != command) continue;
    if (f.transaction && *f.transaction != ordinal) continue;
    return &f;
  }
  return nullptr;
}

SmbusAnswer SmbusBus::execute(uint64_t address, uint64_t command, uint32_t operation, bool pec, uint64_t length,
                              uint8_t writeValue) {
  unsigned ordinal = transactions_++;
  if (const SmbusFault* fault = faultFor(ordinal, operation, command)) {
    // Returning here keeps a failed write from changing its register.
    return {fault->status, operation == EfiSmbusReadByte ? fault->junk : std::nullopt};
  }
  if (address != VELKOR_CONTROLLER_ADDRESS) return {EFI_DEVICE_ERROR, std::nullopt};
  if (operation != EfiSmbusReadByte && operation != EfiSmbusWriteByte) return {EFI_UNSUPPORTED, std::nullopt};
  // The controller neither sends nor checks a PEC byte.
  if (pec) return {EFI_UNSUPPORTED, std::nullopt};
  // The limit on `command` also keeps the index into the 256 registers below in range.
  if (length != 1 || command > 0xFF) return {EFI_INVALID_PARAMETER, std::nullopt};
  if (operation == EfiSmbusReadByte) return {EFI_SUCCESS, registers_[command]};
  registers_[command] = writeValue;
  return {EFI_SUCCESS, std::nullopt};
}

}  // namespace velkor::sim
