/** The companion's report as event records (board-peim/BoardWire.h) on its
    event port: one call per event, each writing one whole record. */
#pragma once

#include "board-peim/BoardWire.h"

VOID EventBegin(BOOLEAN AfterMemory);
VOID EventEnd(VOID);

/** A sentence formatted with the module's format engine; one longer than
    the record holds is cut. */
VOID EventError(CONST CHAR8 *Format, ...);
VOID EventViolation(CONST CHAR8 *Format, ...);

VOID EventPpiPlaced(CONST EFI_GUID *Guid, BOOLEAN Replaced, EFI_STATUS Status);
VOID EventBootModeSet(EFI_BOOT_MODE Mode, EFI_STATUS Status);
VOID EventPpiInstalled(CONST EFI_GUID *Guid);

/** Name is the caller's, terminated; up to VELKOR_EVENT_NAME_UNITS units go. */
VOID EventVariableRead(CONST CHAR16 *Name, CONST EFI_GUID *Guid, UINT64 SizeIn, UINT64 SizeOut, EFI_STATUS Status);

/** Record holds the transaction's fields; its header is filled in here. */
VOID EventSmbus(VELKOR_EVENT_SMBUS_RECORD *Record);

/** Hob is a whole GUID HOB of Length bytes, at least its GUID header; up to
    VELKOR_EVENT_HOB_DATA_SIZE bytes of its data go. */
VOID EventVelkorHob(UINT32 Index, CONST UINT8 *Hob, UINT16 Type, UINT16 Length);
/** Record holds where the module's image is; its header is filled in here. */
VOID EventModuleImage(VELKOR_EVENT_MODULE_IMAGE_RECORD *Record);
VOID EventRegisters(CONST UINT8 Registers[256]);
