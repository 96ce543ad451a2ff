// The exit codes of every host program, one for each kind of mistake, the
// same in every program, and the table of them that each program's --help
// and the README show. Refusal.h prints the line that goes with them.
#pragma once

namespace velkor::tools {

enum ExitCode : int {
  kExitDone = 0,
  // An input or a run refused: a file missing, unreadable, not a regular
  // file, too large, malformed or of another kind than the one asked for;
  // an output that would overwrite an input; a run that could not be made.
  kExitRefused = 1,
  // The command line: an unknown option or subcommand, a missing value, a
  // malformed one (a GUID, a number) or one outside what the option allows.
  kExitUsage = 2,
  kExitViolation = 3,  // velkor-sim: the module called a service it has no business calling
  kExitDiffers = 4,    // velkor-sim --firmware: the real PEI core's run differs from the native run
};

// The table, as --help ends with it and the README shows it.
extern const char* const kExitCodeTable;

}  // namespace velkor::tools
