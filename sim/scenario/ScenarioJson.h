// Scenarios as JSON files, read strictly: an unknown key, a value of the
// wrong type or out of range is an error that names the key.
#pragma once

#include <iosfwd>
#include <stdexcept>
#include <string>

#include "sim/model/Scenario.h"

namespace velkor::sim {

// Bounds on what a scenario may hold, generous for a board: the module
// reads two variables and a few registers.
inline constexpr size_t kMaxScenarioBytes = 1u << 20;  // the file
inline constexpr size_t kMaxVariables = 64;
inline constexpr size_t kMaxVariableBytes = 1u << 20;  // all the variables' data together
inline constexpr size_t kMaxSmbusFaults = 256;

struct ScenarioError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// Throws ScenarioError with a message such as
// "registers.0x1ff: register out of range (0x00..0xff)".
Scenario scenarioFromJson(const std::string& text);

// Reads and parses a file of at most kMaxScenarioBytes; the message then
// begins with its path. A path that is no regular file is refused before
// anything is read.
Scenario loadScenarioFile(const std::string& path);

// Reads and parses at most kMaxScenarioBytes of a stream, named "standard
// input" in the messages and as the scenario's name when it has none.
Scenario loadScenarioStream(std::istream& in);

}  // namespace velkor::sim
