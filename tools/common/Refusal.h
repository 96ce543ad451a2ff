// How every host program refuses: one line on stderr, "<program>: error:
// <what>", with the exit code of the kind of mistake (ExitCodes.h). Text
// from outside (paths, names, a guest's output) is escaped and the line
// is bounded, so that no input can split it, move the cursor or make it
// megabytes long.
#pragma once

#include <functional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "tools/common/ExitCodes.h"

namespace velkor::tools {

// The longest refusal printed whole; past it the text is cut and the line
// says how many bytes were left out.
inline constexpr std::size_t kMaxRefusalBytes = 1024;

// A mistake found on the command line after parsing (a malformed GUID, OUT
// equal to IN without --in-place): exit 2, as the parser's own refusals.
struct CommandLineError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// "<program>: error: <what>" on stderr, escaped and bounded. Returns `code`,
// so that a program can `return refuse(...)`.
int refuse(std::string_view program, ExitCode code, std::string_view what);

// Runs the body of a program and returns its exit code; a CommandLineError
// becomes exit 2, any other exception (a FormatError, a file error, memory
// exhausted) exit 1, each as one refusal line. A file of the wrong kind is
// named for what it is, with the command that makes the kind expected.
int runRefusing(std::string_view program, const std::function<int()>& body);

}  // namespace velkor::tools
