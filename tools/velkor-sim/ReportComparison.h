// velkor-sim compare A.json B.json: two --json reports held against each
// other on what every report shows (a model run, an emulated run or a
// firmware run), in the words and with the exit code of the firmware
// comparison: the calls the board served and the port traffic in order,
// the VelkorHobs, the registers both report, and the problems and
// violations either recorded.
#pragma once

#include <string>

namespace velkor::tools::sim {

// Prints "agrees" or one DIFFERS line per difference (JSON with `json`);
// returns 0 when they agree, 4 when they differ, 1 with one line when a
// file is no report.
int compareReports(const std::string& first, const std::string& second, bool json);

}  // namespace velkor::tools::sim
