// A firmware run held against the native run of the same scenario, on
// what both can show: the calls the board served and the port traffic in
// order, the VelkorHobs, and the registers at the end. Allowed for, as the
// real platform differs: q35 decodes no upper CMOS bank (writes to 0x73 go
// nowhere and reads give 0xFF); the real core's own services, the module's
// dropped debug text and the notification's result are not seen there; and
// HOB bytes the module does not write hold whatever that core left.
#pragma once

#include <string>
#include <vector>

#include "realcore/FirmwareRun.h"
#include "sim/Run.h"

namespace velkor::itest {

// The native run's trace in the form the firmware run can show it.
std::vector<std::string> comparableNativeTrace(const sim::RunResult& native);

// The firmware run's trace, with the board PEIM's own bookkeeping left out.
std::vector<std::string> comparableFirmwareTrace(const FirmwareOutcome& firmware);

// One line per difference; empty when the runs agree. A firmware run with
// problems, or in which the module never called the board, is a difference
// that says so first.
std::vector<std::string> compareWithNative(const sim::RunResult& native, const FirmwareOutcome& firmware);

}  // namespace velkor::itest
