/** The form in which the integration test hands a board scenario to the
    companion board PEIM, as the fw_cfg file opt/velkor/scenario: a header,
    then the variable records, then the SMBus fault rules, one after the
    other with no padding. Every field is a little-endian UINT32 unless
    said otherwise. Shared by the host's encoder and the board PEIM. */
#pragma once

#include "platform/Base.h"

#define VELKOR_WIRE_FILE_NAME "opt/velkor/scenario"
#define VELKOR_WIRE_MAGIC 0x43534B56u /* "VKSC" */
#define VELKOR_WIRE_VERSION 2u

/* Header. */
#define VELKOR_WIRE_MAGIC_AT 0u
#define VELKOR_WIRE_VERSION_AT 4u
#define VELKOR_WIRE_BOOT_MODE_AT 8u
#define VELKOR_WIRE_FLAGS_AT 12u
#define VELKOR_WIRE_DELIVERIES_AT 16u
#define VELKOR_WIRE_VARIABLE_COUNT_AT 20u
#define VELKOR_WIRE_FAULT_COUNT_AT 24u
#define VELKOR_WIRE_REGISTERS_AT 28u /* 256 bytes: the controller's registers */
#define VELKOR_WIRE_HEADER_SIZE (VELKOR_WIRE_REGISTERS_AT + 256u)

#define VELKOR_WIRE_HAS_VARIABLE_PPI 0x1u
#define VELKOR_WIRE_HAS_SMBUS_PPI 0x2u

/* Variable record: flags, the status every read fails with (when flagged),
   the name's length in UTF-16 units (terminator not counted), the data's
   size, the 16-byte vendor GUID, then the UTF-16LE name and the data. */
#define VELKOR_WIRE_VARIABLE_FLAGS_AT 0u
#define VELKOR_WIRE_VARIABLE_STATUS_AT 4u
#define VELKOR_WIRE_VARIABLE_NAME_LENGTH_AT 8u
#define VELKOR_WIRE_VARIABLE_DATA_SIZE_AT 12u
#define VELKOR_WIRE_VARIABLE_GUID_AT 16u
#define VELKOR_WIRE_VARIABLE_FIXED_SIZE 32u
#define VELKOR_WIRE_VARIABLE_FAILS 0x1u

/* Fault record: the operation it matches (0 any, 1 read-byte, 2
   write-byte), flags, the command and the transaction ordinal it matches
   when flagged, the status the transaction fails with, and, when flagged,
   the byte (0 to 0xFF) a failed read leaves in the caller's buffer. */
#define VELKOR_WIRE_FAULT_OP_AT 0u
#define VELKOR_WIRE_FAULT_FLAGS_AT 4u
#define VELKOR_WIRE_FAULT_COMMAND_AT 8u
#define VELKOR_WIRE_FAULT_TRANSACTION_AT 12u
#define VELKOR_WIRE_FAULT_STATUS_AT 16u
#define VELKOR_WIRE_FAULT_JUNK_AT 20u
#define VELKOR_WIRE_FAULT_SIZE 24u
#define VELKOR_WIRE_FAULT_OP_ANY 0u
#define VELKOR_WIRE_FAULT_OP_READ 1u
#define VELKOR_WIRE_FAULT_OP_WRITE 2u
#define VELKOR_WIRE_FAULT_HAS_COMMAND 0x1u
#define VELKOR_WIRE_FAULT_HAS_TRANSACTION 0x2u
#define VELKOR_WIRE_FAULT_HAS_JUNK 0x4u

/* What the board PEIM can hold. */
#define VELKOR_WIRE_MAX_SIZE 8192u
#define VELKOR_WIRE_MAX_VARIABLES 8u
#define VELKOR_WIRE_MAX_FAULTS 8u
#define VELKOR_WIRE_MAX_NAME_LENGTH 63u
