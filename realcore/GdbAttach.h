// gdb on the module in a real PEI core: the loopback port QEMU's gdb stub
// serves, and the command file that attaches gdb and loads the module's
// symbols where this boot's core has the module's image.
#pragma once

#include <cstdint>
#include <string>

#include "realcore/BoardRecords.h"

namespace velkor::realcore {

// Port, or for 0 one the system chooses, checked free on 127.0.0.1 just
// before QEMU is handed it. A port that cannot be had is a FirmwareError
// "127.0.0.1:1234: cannot serve gdb there: Address already in use".
std::uint16_t loopbackPortForGdb(std::uint16_t port);

// The link of the image (VelkorPei.debug) and how far gdb moves its
// addresses: from the link's entry point to the one the core has.
struct ModuleSymbols {
  std::string debugFile;  // absolute
  std::uint64_t offset = 0;
  // The module's code where the core has it, from its first executable
  // section's start to its last one's end.
  std::uint64_t codeBegin = 0;
  std::uint64_t codeEnd = 0;
};

// Refuses a DebugFile that is not the link of the image in ModuleFfs, the
// FFS file to boot: the same code sections at the same addresses and the
// same entry point, for a link of another build puts every breakpoint where
// the module never runs. A file that cannot be read, is no PE image or is
// another image's link is a FirmwareError naming it.
void checkSymbolsMatch(const std::string& debugFile, const std::string& moduleFfs);

// Reads DebugFile's headers and gives the offset; a FirmwareError as above.
ModuleSymbols symbolsFor(const std::string& debugFile, const ModuleImage& image);

// The gdb commands that load the symbols and attach to 127.0.0.1:Port,
// with an unwinder that lets gdb step over a call from the module into code
// it has no symbols for (the core, the board PEIM).
std::string gdbCommands(const ModuleSymbols& symbols, std::uint16_t port);

}  // namespace velkor::realcore
