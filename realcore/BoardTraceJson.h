// A line of the board PEIM's trace as an event of the JSON report. The
// calls it served (var, smbus) are read back into the board model's events
// and given the model's fields; the PPIs it installed and the boot mode it
// set get fields of their own; a line of any other form is kind "board"
// with its text alone. "text" is always the line as the board printed it.
#pragma once

#include <string>

#include <nlohmann/json.hpp>

namespace velkor::realcore {

nlohmann::ordered_json boardLineJson(const std::string& line);

}  // namespace velkor::realcore
