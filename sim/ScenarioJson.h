// Scenarios as JSON files, read strictly: an unknown key, a value of the
// wrong type or out of range is an error that names the key.
#pragma once

#include <stdexcept>
#include <string>

#include "sim/Scenario.h"

namespace velkor::sim {

struct ScenarioError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// Throws ScenarioError with a message such as
// "registers.0x1ff: register out of range (0x00..0xff)".
Scenario scenarioFromJson(const std::string& text);

// Reads and parses a file; the message then begins with its path.
Scenario loadScenarioFile(const std::string& path);

}  // namespace velkor::sim
