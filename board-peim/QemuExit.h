/** Ending the machine through QEMU's isa-debug-exit device at port 0xF4,
    which exits QEMU with status (Code << 1) | 1. */
#pragma once

#include "platform/Base.h"

#define QEMU_EXIT_DONE 0u   /* QEMU exits with 1 */
#define QEMU_EXIT_FAILED 1u /* QEMU exits with 3 */

/** Never returns: without the device, the processor halts for good. */
[[noreturn]] VOID QemuExit(UINT8 Code);
