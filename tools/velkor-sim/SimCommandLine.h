// velkor-sim's command line read into our own words: every mistake the
// parser finds is said as "<option> <value>: what is wrong; what is
// allowed", one line, exit 2, and numbers are read here rather than by the
// parser, whose messages name neither what was meant nor what is allowed.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include <CLI/CLI.hpp>

namespace velkor::tools::sim {

// Parses argv into `app`, which has allow_extras() set so that a stray
// argument is ours to name. Returns the exit code when the program should
// stop here: 0 after --help, 2 after a mistake, said in one line.
std::optional<int> parseSimCommandLine(CLI::App& app, int argc, char** argv);

// A number given for `option` within [0, max], or the line saying why not:
// `what` names the value ("a count", "a port") and `allowed` the range in
// words.
struct NumberArgument {
  std::optional<std::uint64_t> value;
  std::string problem;
};
NumberArgument numberArgument(const std::string& option, const std::string& text, std::uint64_t max,
                              const std::string& what, const std::string& allowed);

// Prints "velkor-sim: error: <what> (see --help)" and returns 2.
int commandLineMistake(const std::string& what);

// Prints "velkor-sim: error: <what>", a file or a run refused, and returns 1.
int refusal(const std::string& what);

}  // namespace velkor::tools::sim
