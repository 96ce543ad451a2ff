/** The companion's report as event records (board-peim/BoardWire.h) on its
    event port: one call per event, each writing one whole record. */
#pragma once

#include "board-peim/BoardWire.h"
#include "board/BoardEvents.h"

VOID EventBegin(BOOLEAN AfterMemory);
VOID EventEnd(VOID);

/** A sentence formatted with the module's format engine; one longer than
    the record holds is cut. */
VOID EventError(CONST CHAR8 *Format, ...);

VOID EventPpiPlaced(CONST EFI_GUID *Guid, BOOLEAN Replaced, EFI_STATUS Status);
VOID EventBootModeSet(EFI_BOOT_MODE Mode, EFI_STATUS Status);
VOID EventPpiInstalled(CONST EFI_GUID *Guid);

/** The board core's events, each as its one record: a violation's
    sentence, a variable read with up to VELKOR_EVENT_NAME_UNITS units of
    its name, an SMBus transaction. */
VOID EventViolation(CONST CHAR8 *Text);
VOID EventVariableRead(CONST VELKOR_BOARD_VARIABLE_READ *Read);
VOID EventSmbus(CONST VELKOR_BOARD_SMBUS_TRANSACTION *Transaction);

/** The receivers that send the board core's events as records. */
VELKOR_BOARD_EVENTS BoardEventReceivers(VOID);

/** Hob is a whole GUID HOB of Length bytes, at least its GUID header; up to
    VELKOR_EVENT_HOB_DATA_SIZE bytes of its data go. */
VOID EventVelkorHob(UINT32 Index, CONST UINT8 *Hob, UINT16 Type, UINT16 Length);
/** Record holds where the module's image is; its header is filled in here. */
VOID EventModuleImage(VELKOR_EVENT_MODULE_IMAGE_RECORD *Record);
VOID EventRegisters(CONST UINT8 Registers[256]);
