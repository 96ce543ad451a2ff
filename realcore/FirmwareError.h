// The error of the firmware harness: one line saying what could not be set
// up or run (a scenario the real core cannot reproduce, QEMU missing, an
// unreadable image). What a boot showed is reported, not thrown.
#pragma once

#include <stdexcept>

namespace velkor::realcore {

struct FirmwareError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// The CODE image holds a file of a name the trial would put in.
struct NameTakenInImage : FirmwareError {
  using FirmwareError::FirmwareError;
};

}  // namespace velkor::realcore
