/** Byte-wide x86 port I/O. One instance per build, chosen at link time:
    the firmware image executes IN and OUT, the host build forwards to the
    modelled port bus. */
#pragma once

#include "platform/Base.h"

/** Writes one byte to an I/O port (one byte-wide OUT). */
VOID PortWriteByte(UINT16 Port, UINT8 Value);

/** Reads one byte from an I/O port (one byte-wide IN). */
UINT8 PortReadByte(UINT16 Port);
