/** QEMU's firmware configuration device through its I/O ports: the file
    directory, and reading a file's bytes. */
#pragma once

#include "platform/Base.h"

/** Looks up Name in the file directory.
    @retval TRUE   *Selector and *Size describe the file.
    @retval FALSE  No file of that name. */
BOOLEAN FwCfgFindFile(CONST CHAR8 *Name, UINT16 *Selector, UINT32 *Size);

/** Reads the first Size bytes of the item under Selector into Buffer. */
VOID FwCfgRead(UINT16 Selector, UINT8 *Buffer, UINT32 Size);
