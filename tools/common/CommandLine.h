// The command-line handling that every host program shares: --help and
// --version exit 0, and a bad option is one line on stderr and exit 2.
#pragma once

#include <optional>
#include <string_view>

#include <CLI/CLI.hpp>

namespace velkor::tools {

// Parses argv into `app`. Returns the exit code when the program should stop
// here: 0 after --help or --version, 2 after an error, printed as
// "<program>: error: <what>" on one line, control characters escaped. A program with subcommands may give the text
// to print when none was named.
std::optional<int> parseCommandLine(CLI::App& app, int argc, char** argv, std::string_view program,
                                    std::string_view noSubcommand = {});

}  // namespace velkor::tools
