// A small ELF file that names the board's code in the guest for gdb: each
// slot of the services table and the PPIs by its service's name
// (GetVariable, Execute, ...) and the return to the PEI core. The server
// offers it as a shared library that gdb reads through the protocol, so
// that a stop inside a board service shows the service's name.
#pragma once

#include <string>
#include <string_view>

namespace velkor::emu::gdb {

// Where gdb finds it: the library list's name for it.
inline constexpr std::string_view kBoardSymbolsName = "/velkor-board-services";

// The file's bytes.
const std::string& boardSymbols();

// The library list that names it (qXfer:libraries:read).
const std::string& libraryList();

}  // namespace velkor::emu::gdb
