/** What the host and the companion board PEIM hand each other, as packed
    little-endian records that both compile against: the scenario the host
    puts in the fw_cfg file opt/velkor/scenario, and the event records the
    companion writes to its event port while it plays the board. Each
    layout's size and every offset are pinned below, so that a change to
    one side that the other would read differently does not compile. */
#pragma once

#include "board/BoardText.h"
#include "platform/Base.h"

#define VELKOR_WIRE_AT(Type, Field, Offset) \
  static_assert(__builtin_offsetof(Type, Field) == (Offset), #Type "." #Field " is at " #Offset)

#pragma pack(push, 1)

/* ---- The scenario: a header, then VariableCount variable records, then
   FaultCount fault records, one after the other with no padding. */

#define VELKOR_WIRE_FILE_NAME "opt/velkor/scenario"
#define VELKOR_WIRE_MAGIC 0x43534B56u /* "VKSC" */
#define VELKOR_WIRE_VERSION 2u

#define VELKOR_WIRE_HAS_VARIABLE_PPI 0x1u
#define VELKOR_WIRE_HAS_SMBUS_PPI 0x2u

typedef struct {
  UINT32 Magic;
  UINT32 Version;
  UINT32 BootMode;
  UINT32 Flags; /* VELKOR_WIRE_HAS_* */
  UINT32 Deliveries;
  UINT32 VariableCount;
  UINT32 FaultCount;
  UINT8 Registers[256]; /* the controller's registers */
} VELKOR_WIRE_HEADER;

static_assert(sizeof(VELKOR_WIRE_HEADER) == 284, "VELKOR_WIRE_HEADER is 284 bytes");
VELKOR_WIRE_AT(VELKOR_WIRE_HEADER, Magic, 0);
VELKOR_WIRE_AT(VELKOR_WIRE_HEADER, Version, 4);
VELKOR_WIRE_AT(VELKOR_WIRE_HEADER, BootMode, 8);
VELKOR_WIRE_AT(VELKOR_WIRE_HEADER, Flags, 12);
VELKOR_WIRE_AT(VELKOR_WIRE_HEADER, Deliveries, 16);
VELKOR_WIRE_AT(VELKOR_WIRE_HEADER, VariableCount, 20);
VELKOR_WIRE_AT(VELKOR_WIRE_HEADER, FaultCount, 24);
VELKOR_WIRE_AT(VELKOR_WIRE_HEADER, Registers, 28);

#define VELKOR_WIRE_VARIABLE_FAILS 0x1u

/* Followed by NameLength UTF-16LE units (no terminator) and DataSize bytes. */
typedef struct {
  UINT32 Flags;  /* VELKOR_WIRE_VARIABLE_FAILS: every read fails with Status */
  UINT32 Status;
  UINT32 NameLength;
  UINT32 DataSize;
  EFI_GUID Guid;
} VELKOR_WIRE_VARIABLE;

static_assert(sizeof(VELKOR_WIRE_VARIABLE) == 32, "VELKOR_WIRE_VARIABLE is 32 bytes");
VELKOR_WIRE_AT(VELKOR_WIRE_VARIABLE, Flags, 0);
VELKOR_WIRE_AT(VELKOR_WIRE_VARIABLE, Status, 4);
VELKOR_WIRE_AT(VELKOR_WIRE_VARIABLE, NameLength, 8);
VELKOR_WIRE_AT(VELKOR_WIRE_VARIABLE, DataSize, 12);
VELKOR_WIRE_AT(VELKOR_WIRE_VARIABLE, Guid, 16);

#define VELKOR_WIRE_FAULT_HAS_COMMAND 0x1u
#define VELKOR_WIRE_FAULT_HAS_TRANSACTION 0x2u
#define VELKOR_WIRE_FAULT_HAS_JUNK 0x4u

/* A transaction that matches the operation, and the command and the
   transaction ordinal where flagged, fails with Status; a failed read
   leaves Junk (0 to 0xFF) in the caller's byte where flagged. */
typedef struct {
  UINT32 Operation; /* the board core's VELKOR_BOARD_FAULT_* */
  UINT32 Flags;     /* VELKOR_WIRE_FAULT_HAS_* */
  UINT32 Command;
  UINT32 Transaction;
  UINT32 Status;
  UINT32 Junk;
} VELKOR_WIRE_FAULT;

static_assert(sizeof(VELKOR_WIRE_FAULT) == 24, "VELKOR_WIRE_FAULT is 24 bytes");
VELKOR_WIRE_AT(VELKOR_WIRE_FAULT, Operation, 0);
VELKOR_WIRE_AT(VELKOR_WIRE_FAULT, Flags, 4);
VELKOR_WIRE_AT(VELKOR_WIRE_FAULT, Command, 8);
VELKOR_WIRE_AT(VELKOR_WIRE_FAULT, Transaction, 12);
VELKOR_WIRE_AT(VELKOR_WIRE_FAULT, Status, 16);
VELKOR_WIRE_AT(VELKOR_WIRE_FAULT, Junk, 20);

/* What the board PEIM can hold. */
#define VELKOR_WIRE_MAX_SIZE 8192u
#define VELKOR_WIRE_MAX_VARIABLES 8u
#define VELKOR_WIRE_MAX_FAULTS 8u
#define VELKOR_WIRE_MAX_NAME_LENGTH 63u

/* ---- The events: records written back to back to the event port, each
   beginning with its kind and its whole size. The stream opens with BEGIN
   and, when the board's report is complete, closes with END. */

/* A debug console device of its own, apart from the firmware's text on 0x402. */
#define VELKOR_EVENT_PORT 0x403u
#define VELKOR_EVENT_MAGIC 0x56454B56u /* "VKEV" */
#define VELKOR_EVENT_VERSION 1u

#define VELKOR_EVENT_BEGIN 1u
#define VELKOR_EVENT_END 2u
#define VELKOR_EVENT_ERROR 3u         /* VELKOR_EVENT_TEXT: why the board cannot go on */
#define VELKOR_EVENT_VIOLATION 4u     /* VELKOR_EVENT_TEXT: a call the module has no business making */
#define VELKOR_EVENT_PPI_PLACED 5u    /* one of the board's own PPIs installed */
#define VELKOR_EVENT_BOOT_MODE_SET 6u
#define VELKOR_EVENT_PPI_INSTALLED 7u /* the trigger, before its installation */
#define VELKOR_EVENT_VARIABLE_READ 8u
#define VELKOR_EVENT_SMBUS 9u
#define VELKOR_EVENT_VELKOR_HOB 10u
#define VELKOR_EVENT_REGISTERS 11u
#define VELKOR_EVENT_MODULE_IMAGE 12u /* where the PEI core has the module's image */

typedef struct {
  UINT16 Kind; /* VELKOR_EVENT_* */
  UINT16 Size; /* of the whole record, this header included */
} VELKOR_EVENT_HEADER;

static_assert(sizeof(VELKOR_EVENT_HEADER) == 4, "VELKOR_EVENT_HEADER is 4 bytes");
VELKOR_WIRE_AT(VELKOR_EVENT_HEADER, Kind, 0);
VELKOR_WIRE_AT(VELKOR_EVENT_HEADER, Size, 2);

typedef struct {
  VELKOR_EVENT_HEADER Header;
  UINT32 Magic;   /* VELKOR_EVENT_MAGIC */
  UINT32 Version; /* VELKOR_EVENT_VERSION */
  UINT32 AfterMemory; /* 1 when permanent memory was in place, else 0 */
} VELKOR_EVENT_BEGIN_RECORD;

static_assert(sizeof(VELKOR_EVENT_BEGIN_RECORD) == 16, "VELKOR_EVENT_BEGIN_RECORD is 16 bytes");
VELKOR_WIRE_AT(VELKOR_EVENT_BEGIN_RECORD, Magic, 4);
VELKOR_WIRE_AT(VELKOR_EVENT_BEGIN_RECORD, Version, 8);
VELKOR_WIRE_AT(VELKOR_EVENT_BEGIN_RECORD, AfterMemory, 12);

typedef struct {
  VELKOR_EVENT_HEADER Header;
} VELKOR_EVENT_END_RECORD;

static_assert(sizeof(VELKOR_EVENT_END_RECORD) == 4, "VELKOR_EVENT_END_RECORD is 4 bytes");

/* A sentence for a person, NUL-padded; one that fills the field is cut.
   It holds the longest the board core builds, whose size counts a
   terminator. */
#define VELKOR_EVENT_TEXT_SIZE VELKOR_BOARD_TEXT_SIZE

typedef struct {
  VELKOR_EVENT_HEADER Header;
  CHAR8 Text[VELKOR_EVENT_TEXT_SIZE];
} VELKOR_EVENT_TEXT_RECORD;

static_assert(VELKOR_EVENT_TEXT_SIZE == 120u, "a text record carries 120 bytes of text");
static_assert(sizeof(VELKOR_EVENT_TEXT_RECORD) == 124, "VELKOR_EVENT_TEXT_RECORD is 124 bytes");
VELKOR_WIRE_AT(VELKOR_EVENT_TEXT_RECORD, Text, 4);

typedef struct {
  VELKOR_EVENT_HEADER Header;
  EFI_GUID Guid;
  UINT32 Status;
  UINT32 Replaced; /* 1 when it took the place of the firmware's own, else 0 */
} VELKOR_EVENT_PPI_PLACED_RECORD;

static_assert(sizeof(VELKOR_EVENT_PPI_PLACED_RECORD) == 28, "VELKOR_EVENT_PPI_PLACED_RECORD is 28 bytes");
VELKOR_WIRE_AT(VELKOR_EVENT_PPI_PLACED_RECORD, Guid, 4);
VELKOR_WIRE_AT(VELKOR_EVENT_PPI_PLACED_RECORD, Status, 20);
VELKOR_WIRE_AT(VELKOR_EVENT_PPI_PLACED_RECORD, Replaced, 24);

typedef struct {
  VELKOR_EVENT_HEADER Header;
  UINT32 Mode;
  UINT32 Status;
} VELKOR_EVENT_BOOT_MODE_SET_RECORD;

static_assert(sizeof(VELKOR_EVENT_BOOT_MODE_SET_RECORD) == 12, "VELKOR_EVENT_BOOT_MODE_SET_RECORD is 12 bytes");
VELKOR_WIRE_AT(VELKOR_EVENT_BOOT_MODE_SET_RECORD, Mode, 4);
VELKOR_WIRE_AT(VELKOR_EVENT_BOOT_MODE_SET_RECORD, Status, 8);

typedef struct {
  VELKOR_EVENT_HEADER Header;
  EFI_GUID Guid;
} VELKOR_EVENT_PPI_INSTALLED_RECORD;

static_assert(sizeof(VELKOR_EVENT_PPI_INSTALLED_RECORD) == 20, "VELKOR_EVENT_PPI_INSTALLED_RECORD is 20 bytes");
VELKOR_WIRE_AT(VELKOR_EVENT_PPI_INSTALLED_RECORD, Guid, 4);

/* The caller's name is carried up to this many units; a longer one is cut. */
#define VELKOR_EVENT_NAME_UNITS 64u

typedef struct {
  VELKOR_EVENT_HEADER Header;
  EFI_GUID Guid;
  UINT64 SizeIn;  /* *DataSize as the caller passed it */
  UINT64 SizeOut; /* *DataSize as handed back */
  UINT32 Status;
  UINT32 NameLength; /* units of Name used, at most VELKOR_EVENT_NAME_UNITS */
  CHAR16 Name[VELKOR_EVENT_NAME_UNITS];
} VELKOR_EVENT_VARIABLE_READ_RECORD;

static_assert(sizeof(VELKOR_EVENT_VARIABLE_READ_RECORD) == 172, "VELKOR_EVENT_VARIABLE_READ_RECORD is 172 bytes");
VELKOR_WIRE_AT(VELKOR_EVENT_VARIABLE_READ_RECORD, Guid, 4);
VELKOR_WIRE_AT(VELKOR_EVENT_VARIABLE_READ_RECORD, SizeIn, 20);
VELKOR_WIRE_AT(VELKOR_EVENT_VARIABLE_READ_RECORD, SizeOut, 28);
VELKOR_WIRE_AT(VELKOR_EVENT_VARIABLE_READ_RECORD, Status, 36);
VELKOR_WIRE_AT(VELKOR_EVENT_VARIABLE_READ_RECORD, NameLength, 40);
VELKOR_WIRE_AT(VELKOR_EVENT_VARIABLE_READ_RECORD, Name, 44);

/* One transaction, with the fields of the board model's trace: Value is the
   byte written, or the byte read on success (0 otherwise); Junk, where
   HasJunk is 1, what a failed read left in the caller's byte. */
typedef struct {
  VELKOR_EVENT_HEADER Header;
  UINT64 Address; /* the whole EFI_SMBUS_DEVICE_ADDRESS value */
  UINT64 Command;
  UINT64 Length;  /* *Length as the caller passed it */
  UINT32 Operation;
  UINT32 Status;
  UINT8 Pec;      /* 0 or 1 */
  UINT8 Value;
  UINT8 HasJunk;  /* 0 or 1 */
  UINT8 Junk;
} VELKOR_EVENT_SMBUS_RECORD;

static_assert(sizeof(VELKOR_EVENT_SMBUS_RECORD) == 40, "VELKOR_EVENT_SMBUS_RECORD is 40 bytes");
VELKOR_WIRE_AT(VELKOR_EVENT_SMBUS_RECORD, Address, 4);
VELKOR_WIRE_AT(VELKOR_EVENT_SMBUS_RECORD, Command, 12);
VELKOR_WIRE_AT(VELKOR_EVENT_SMBUS_RECORD, Length, 20);
VELKOR_WIRE_AT(VELKOR_EVENT_SMBUS_RECORD, Operation, 28);
VELKOR_WIRE_AT(VELKOR_EVENT_SMBUS_RECORD, Status, 32);
VELKOR_WIRE_AT(VELKOR_EVENT_SMBUS_RECORD, Pec, 36);
VELKOR_WIRE_AT(VELKOR_EVENT_SMBUS_RECORD, Value, 37);
VELKOR_WIRE_AT(VELKOR_EVENT_SMBUS_RECORD, HasJunk, 38);
VELKOR_WIRE_AT(VELKOR_EVENT_SMBUS_RECORD, Junk, 39);

/* The data of a VelkorHob after its GUID header is carried up to this many
   bytes; a VelkorHob is 48. */
#define VELKOR_EVENT_HOB_DATA_SIZE 64u

typedef struct {
  VELKOR_EVENT_HEADER Header;
  UINT32 Index;    /* its place in the HOB list, from 0 */
  UINT16 Type;     /* of the HOB's header */
  UINT16 Length;   /* of the HOB's header */
  UINT32 DataSize; /* bytes of Data used, at most VELKOR_EVENT_HOB_DATA_SIZE */
  UINT8 Data[VELKOR_EVENT_HOB_DATA_SIZE];
} VELKOR_EVENT_VELKOR_HOB_RECORD;

static_assert(sizeof(VELKOR_EVENT_VELKOR_HOB_RECORD) == 80, "VELKOR_EVENT_VELKOR_HOB_RECORD is 80 bytes");
VELKOR_WIRE_AT(VELKOR_EVENT_VELKOR_HOB_RECORD, Index, 4);
VELKOR_WIRE_AT(VELKOR_EVENT_VELKOR_HOB_RECORD, Type, 8);
VELKOR_WIRE_AT(VELKOR_EVENT_VELKOR_HOB_RECORD, Length, 10);
VELKOR_WIRE_AT(VELKOR_EVENT_VELKOR_HOB_RECORD, DataSize, 12);
VELKOR_WIRE_AT(VELKOR_EVENT_VELKOR_HOB_RECORD, Data, 16);

typedef struct {
  VELKOR_EVENT_HEADER Header;
  UINT8 Registers[256]; /* the controller's registers once the runs are over */
} VELKOR_EVENT_REGISTERS_RECORD;

static_assert(sizeof(VELKOR_EVENT_REGISTERS_RECORD) == 260, "VELKOR_EVENT_REGISTERS_RECORD is 260 bytes");
VELKOR_WIRE_AT(VELKOR_EVENT_REGISTERS_RECORD, Registers, 4);

/* Where the module's image is in this boot, from the core's own records:
   its file in the core's volumes, and the pages the core allocated for a
   copy of it once memory was in place. Sent right after BEGIN, so that a
   boot the module stops still tells where it was. */
#define VELKOR_MODULE_IN_PLACE 1u /* executing in its volume */
#define VELKOR_MODULE_SHADOWED 2u /* copied into memory by the core */

typedef struct {
  VELKOR_EVENT_HEADER Header;
  UINT32 Where;             /* VELKOR_MODULE_* */
  UINT32 SectionType;       /* of the image in the file: 0x10 PE32, 0x12 TE */
  UINT64 ImageAddress;      /* of its headers, as the core loads and names it */
  UINT64 ImageBase;         /* the address of relative address 0 */
  UINT64 EntryPoint;
} VELKOR_EVENT_MODULE_IMAGE_RECORD;

static_assert(sizeof(VELKOR_EVENT_MODULE_IMAGE_RECORD) == 36, "VELKOR_EVENT_MODULE_IMAGE_RECORD is 36 bytes");
VELKOR_WIRE_AT(VELKOR_EVENT_MODULE_IMAGE_RECORD, Where, 4);
VELKOR_WIRE_AT(VELKOR_EVENT_MODULE_IMAGE_RECORD, SectionType, 8);
VELKOR_WIRE_AT(VELKOR_EVENT_MODULE_IMAGE_RECORD, ImageAddress, 12);
VELKOR_WIRE_AT(VELKOR_EVENT_MODULE_IMAGE_RECORD, ImageBase, 20);
VELKOR_WIRE_AT(VELKOR_EVENT_MODULE_IMAGE_RECORD, EntryPoint, 28);

#pragma pack(pop)
