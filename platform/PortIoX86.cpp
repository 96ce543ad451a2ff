/** Port I/O of the firmware image: one byte-wide OUT or IN per call.
    The memory clobber keeps the compiler from moving memory accesses
    across a port access. */
#include "platform/PortIo.h"

VOID PortWriteByte(UINT16 Port, UINT8 Value) {
  __asm__ __volatile__("outb %b0, %w1" : : "a"(Value), "Nd"(Port) : "memory");
}

UINT8 PortReadByte(UINT16 Port) {
  UINT8 Value;
  __asm__ __volatile__("inb %w1, %b0" : "=a"(Value) : "Nd"(Port) : "memory");
  return Value;
}
