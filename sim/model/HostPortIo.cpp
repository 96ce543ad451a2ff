// The host build's instance of port I/O: every IN and OUT goes to the port
// bus of the active board. Port I/O with no board in force is a fault of
// the host program, not of the module, and stops it at once.
#include <cstdio>
#include <cstdlib>

#include "platform/PortIo.h"
#include "sim/model/ActiveBoard.h"
#include "sim/model/Board.h"

namespace {

velkor::sim::Board& boardForPortIo(UINT16 port) {
  velkor::sim::Board* board = velkor::sim::activeBoard();
  if (board == nullptr) {
    std::fprintf(stderr, "velkor: port 0x%02x accessed with no board in force\n", port);
    std::abort();
  }
  return *board;
}

}  // namespace

VOID PortWriteByte(UINT16 Port, UINT8 Value) { boardForPortIo(Port).portWrite(Port, Value); }

UINT8 PortReadByte(UINT16 Port) { return boardForPortIo(Port).portRead(Port); }
