// The command-line handling that every host program shares: -h/--help and
// -V/--version exit 0 after printing, --help ends with examples and the
// exit-code table, and a bad command line is one line on stderr and exit 2.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include <CLI/CLI.hpp>

namespace velkor::tools {

// Parses argv into `app`. Returns the exit code when the program should stop
// here: 0 after --help or --version, 2 after an error, printed as
// "<program>: error: <what>" on one line, control characters escaped. In a
// program with subcommands, a missing or unknown subcommand is named with
// the valid ones.
std::optional<int> parseCommandLine(CLI::App& app, int argc, char** argv, std::string_view program);

// Ends --help with the examples (one command a line) and the exit codes.
void describeUsage(CLI::App& app, std::string_view examples);

// "<program> <project version>" and the commit the program was built from,
// one a line.
std::string versionText(std::string_view program);

// -V and --version print versionText(program).
void addVersionFlag(CLI::App& app, std::string_view program);

// Accepts a GUID as xxxxxxxx-xxxx-xxxx-xxxx-xxxxxxxxxxxx; anything else is a
// bad command line.
const CLI::Validator& guidText();

}  // namespace velkor::tools
