/** The modelled board as its rules see it: the scenario's variables, the
    controller at 0x1F with its register file and its fault list, and what a
    scenario asks of the PEI core around them (the boot mode, which of the
    two PPIs exist, how often the trigger is installed). Freestanding: the
    storage behind the variables and faults is the caller's, and the rules
    only read it; they change the registers and the transaction count. */
#pragma once

#include "platform/Base.h"

/** A variable of the store. Its name is NameLength UTF-16LE units, not
    terminated, at any alignment; every read of it fails with Status when
    Fails is set. */
typedef struct {
  CONST UINT8 *Name;
  UINT32 NameLength;
  EFI_GUID Guid;
  BOOLEAN Fails;
  EFI_STATUS Status;
  CONST UINT8 *Data;
  UINT32 DataSize;
} VELKOR_BOARD_VARIABLE;

/* Which transactions a fault rule matches by operation. */
#define VELKOR_BOARD_FAULT_ANY 0u
#define VELKOR_BOARD_FAULT_READ 1u
#define VELKOR_BOARD_FAULT_WRITE 2u

/** A transaction that matches the operation, and the command and the
    ordinal among all transactions (from 0) where given, fails with Status
    and has no effect. A controller that aborts a read half-way may leave
    what it had shifted in: Junk, where given, lands in the caller's byte. */
typedef struct {
  UINT32 Operation; /* VELKOR_BOARD_FAULT_* */
  BOOLEAN HasCommand;
  UINT32 Command;
  BOOLEAN HasTransaction;
  UINT32 Transaction;
  EFI_STATUS Status;
  BOOLEAN HasJunk;
  UINT8 Junk;
} VELKOR_BOARD_FAULT;

typedef struct {
  EFI_BOOT_MODE BootMode;
  BOOLEAN HasVariablePpi;
  BOOLEAN HasSmbusPpi;
  UINT32 Deliveries; /* installations of the trigger PPI */
  CONST VELKOR_BOARD_VARIABLE *Variables;
  UINT32 VariableCount;
  CONST VELKOR_BOARD_FAULT *Faults; /* matched in order, the first that matches wins */
  UINT32 FaultCount;
  UINT8 Registers[256];
  UINT32 Transactions; /* SMBus transactions so far, faulted ones included */
} VELKOR_BOARD_STATE;
