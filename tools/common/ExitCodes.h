// The exit codes of every host program, and the table of them that each
// program's --help and the README show.
#pragma once

namespace velkor::tools {

enum ExitCode : int {
  kExitDone = 0,
  kExitRefused = 1,    // an input or a run refused: a file missing, unreadable, too large or malformed
  kExitUsage = 2,      // the command line: an unknown option or subcommand, a missing or malformed value
  kExitViolation = 3,  // velkor-sim: the module called a service it has no business calling
  kExitDiffers = 4,    // velkor-sim --firmware: the real PEI core's run differs from the native run
};

// The table, as --help ends with it and the README shows it.
extern const char* const kExitCodeTable;

}  // namespace velkor::tools
