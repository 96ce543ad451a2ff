/** QEMU's debug-exit port. */
#include "board-peim/QemuExit.h"

#include "platform/PortIo.h"

// Writes the exit code to the port, then halts with interrupts disabled.
#define QEMU_EXIT_PORT 0xF4u

VOID QemuExit(UINT8 Code) {
  PortWriteByte(QEMU_EXIT_PORT, Code);
  for (;;) {
    __asm__ __volatile__("cli; hlt");
  }
}
