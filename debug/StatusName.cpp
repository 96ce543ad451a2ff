/** StatusName: the symbolic name of an EFI_STATUS for the "%r" conversion,
    looked up by the code's class and its index within the class. Every
    name is a constant text of its own, kept in one block of NUL-separated
    names: a block needs no table of locations, and so no relocations. */
#include "debug/StatusName.h"

/* Each class's list of names in index order, the lists one after another.
   Success is code 0 and the warnings are codes 1 to 4 of the class whose
   bits 31, 30 and 29 are clear, so their names form one list from 0. */
static constexpr CHAR8 mStatusNames[] =
    /* success and warnings, codes 0 to 4 */
    "EFI_SUCCESS\0"
    "EFI_WARN_UNKNOWN_GLYPH\0"
    "EFI_WARN_DELETE_FAILURE\0"
    "EFI_WARN_WRITE_FAILURE\0"
    "EFI_WARN_BUFFER_TOO_SMALL\0"
    /* PI warnings, indexes 0 and 1 */
    "EFI_WARN_INTERRUPT_SOURCE_PENDING\0"
    "EFI_WARN_INTERRUPT_SOURCE_QUIESCED\0"
    /* PI errors, indexes 0 to 2 */
    "EFI_INTERRUPT_PENDING\0"
    "EFI_REQUEST_UNLOAD_IMAGE\0"
    "EFI_NOT_AVAILABLE_YET\0"
    /* OEM errors, indexes 1 and 2 */
    "EFI_DBE_EOF\0"
    "EFI_DBE_BOF\0"
    /* errors, indexes 1 to 33; the UEFI specification defines no 29 or 30 */
    "EFI_LOAD_ERROR\0"
    "EFI_INVALID_PARAMETER\0"
    "EFI_UNSUPPORTED\0"
    "EFI_BAD_BUFFER_SIZE\0"
    "EFI_BUFFER_TOO_SMALL\0"
    "EFI_NOT_READY\0"
    "EFI_DEVICE_ERROR\0"
    "EFI_WRITE_PROTECTED\0"
    "EFI_OUT_OF_RESOURCES\0"
    "EFI_VOLUME_CORRUPTED\0"
    "EFI_VOLUME_FULL\0"
    "EFI_NO_MEDIA\0"
    "EFI_MEDIA_CHANGED\0"
    "EFI_NOT_FOUND\0"
    "EFI_ACCESS_DENIED\0"
    "EFI_NO_RESPONSE\0"
    "EFI_NO_MAPPING\0"
    "EFI_TIMEOUT\0"
    "EFI_NOT_STARTED\0"
    "EFI_ALREADY_STARTED\0"
    "EFI_ABORTED\0"
    "EFI_ICMP_ERROR\0"
    "EFI_TFTP_ERROR\0"
    "EFI_PROTOCOL_ERROR\0"
    "EFI_INCOMPATIBLE_VERSION\0"
    "EFI_SECURITY_VIOLATION\0"
    "EFI_CRC_ERROR\0"
    "EFI_END_OF_MEDIA\0"
    "EFI_UNDEFINED_29\0"
    "EFI_UNDEFINED_30\0"
    "EFI_END_OF_FILE\0"
    "EFI_INVALID_LANGUAGE\0"
    "EFI_COMPROMISED_DATA";

/* Where each list starts, counted in names. */
#define FIRST_SUCCESS_NAME 0u
#define FIRST_PI_WARNING_NAME 5u
#define FIRST_PI_ERROR_NAME 7u
#define FIRST_OEM_ERROR_NAME 10u
#define FIRST_ERROR_NAME 12u
#define STATUS_NAME_COUNT 45u

/** The Ordinal-th name of mStatusNames, counted from 0: the names before
    it are stepped over. */
static constexpr CONST CHAR8 *FindStatusName(UINT32 Ordinal) {
  CONST CHAR8 *Name = mStatusNames;
  for (; Ordinal != 0; Ordinal--) {
    while (*Name++ != 0) {
    }
  }
  return Name;
}

static constexpr BOOLEAN IsSameText(CONST CHAR8 *Left, CONST CHAR8 *Right) {
  for (; *Left == *Right; Left++, Right++) {
    if (*Left == 0) {
      return TRUE;
    }
  }
  return FALSE;
}

/** The number of names in mStatusNames: one per terminator. */
static constexpr UINT32 CountStatusNames() {
  UINT32 Count = 0;
  for (CHAR8 Character : mStatusNames) {
    Count += (Character == 0);
  }
  return Count;
}

static_assert(CountStatusNames() == STATUS_NAME_COUNT, "one name per named code");
static_assert(IsSameText(FindStatusName(FIRST_PI_WARNING_NAME), "EFI_WARN_INTERRUPT_SOURCE_PENDING"), "PI warnings");
static_assert(IsSameText(FindStatusName(FIRST_PI_ERROR_NAME), "EFI_INTERRUPT_PENDING"), "PI errors");
static_assert(IsSameText(FindStatusName(FIRST_OEM_ERROR_NAME), "EFI_DBE_EOF"), "OEM errors");
static_assert(IsSameText(FindStatusName(FIRST_ERROR_NAME), "EFI_LOAD_ERROR"), "errors");
static_assert(IsSameText(FindStatusName(STATUS_NAME_COUNT - 1u), "EFI_COMPROMISED_DATA"), "the last error");

/* The named indexes of one class: Count names from index FirstIndex on,
   the first of them the FirstName-th name of mStatusNames. */
typedef struct {
  UINT8 FirstIndex;
  UINT8 Count;
  UINT8 FirstName;
} STATUS_CLASS;

#define STATUS_CLASS_SHIFT 29u
#define STATUS_INDEX_MASK 0x1FFFFFFFu

/* The class of a code by its bits 31, 30 and 29, which are what tells the
   classes apart. The warning class compares the whole code, which equals
   the index when bits 31 to 29 are clear and exceeds 4 when bit 30 is set:
   such a code names nothing. */
static constexpr STATUS_CLASS mStatusClasses[] = {
    {0, 5, FIRST_SUCCESS_NAME},    /* 000: success and warnings */
    {0, 2, FIRST_PI_WARNING_NAME}, /* 001: PI warnings */
    {0, 0, FIRST_SUCCESS_NAME},    /* 010: warnings above 4 */
    {0, 2, FIRST_PI_WARNING_NAME}, /* 011: PI warnings */
    {1, 33, FIRST_ERROR_NAME},     /* 100: errors */
    {0, 3, FIRST_PI_ERROR_NAME},   /* 101: PI errors */
    {1, 2, FIRST_OEM_ERROR_NAME},  /* 110: OEM errors */
    {0, 3, FIRST_PI_ERROR_NAME},   /* 111: PI errors */
};

static constexpr BOOLEAN AreClassesWithinTheNames() {
  for (CONST STATUS_CLASS &Class : mStatusClasses) {
    if (Class.FirstName + Class.Count > STATUS_NAME_COUNT) {
      return FALSE;
    }
  }
  return TRUE;
}

static_assert(AreClassesWithinTheNames(), "every class names only names of the block");

/** Finds the class by bits 31 to 29, then the name by the index within
    the class's list. */
CONST CHAR8 *StatusName(EFI_STATUS Status) {
  CONST STATUS_CLASS *Class = &mStatusClasses[Status >> STATUS_CLASS_SHIFT];
  UINT32 Entry = (Status & STATUS_INDEX_MASK) - Class->FirstIndex;
  if (Entry >= Class->Count) {
    return NULL;
  }
  return FindStatusName(Class->FirstName + Entry);
}
