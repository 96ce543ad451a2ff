/*
 * Works out where the module's debug file lies and tells the user on stderr how to attach gdb to a
 * held boot.
 */
#include "tools/velkor-sim/FirmwareDebug.h"

#include <cstdio>
#include <filesystem>

#include "formats/OutsideText.h"
#include "realcore/FirmwareReport.h"
#include "realcore/QemuBoot.h"

namespace velkor::tools::sim {

// Only the path is formed; whether the file exists is not looked at.
std::string moduleDebugFor(const std::string& moduleFfs) {
  return (std::filesystem::path(moduleFfs).parent_path() / "VelkorPei.debug").string();
}

void tellGdbHold(const realcore::GdbHold& hold) {
  std::fprintf(stderr,
               "velkor-sim: waiting for gdb on 127.0.0.1:%u, the boot held before its first instruction; the "
               "module's image is %s\n",
               hold.port, realcore::moduleImageText(hold.image).c_str());
  // The path is quoted for the shell first and made fit for the terminal last, so the quoting is
  // covered too.
  std::fprintf(stderr, "velkor-sim: attach with: gdb -q -x %s\n",
               formats::terminalText(realcore::shellQuote(hold.commandFile)).c_str());
  std::fflush(stderr);
}

}  // namespace velkor::tools::sim
