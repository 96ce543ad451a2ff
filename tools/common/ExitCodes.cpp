// The exit-code table's text: one home, shown by every program's --help.
#include "tools/common/ExitCodes.h"

namespace velkor::tools {

// Spells out by hand the values of the ExitCode enum, so a change there needs the same change
// here. The final newline belongs to the text, and describeUsage places it after the examples in
// the help footer.
const char* const kExitCodeTable =
    "Exit codes (the same for velkor-sim, velkor-pack and velkor-fv):\n"
    "  0  done; velkor-sim --firmware: the real PEI core agrees with the native run\n"
    "  1  refused: a file missing, unreadable, not a regular file, too large or malformed,\n"
    "     an output that would overwrite an input, or a run that could not be made\n"
    "  2  bad command line: an unknown option or subcommand, a missing or malformed value\n"
    "  3  velkor-sim: the module called a service it has no business calling\n"
    "  4  velkor-sim --firmware: the real PEI core's run differs from the native run\n";

}  // namespace velkor::tools
