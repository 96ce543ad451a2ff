// velkor-sim --events FILE: the board PEIM's event records of a kept boot
// (events.bin of --firmware --keep) rendered as the report's trace, with
// the port traffic of the ports.log beside it where there is one.
#pragma once

#include <string>

namespace velkor::tools::sim {

// Prints the trace as text or as JSON; returns the exit code: 0, or 1 with
// one line when the file cannot be read or holds no records.
int printEvents(const std::string& path, bool json);

}  // namespace velkor::tools::sim
