/** StatusName: the symbolic name of an EFI_STATUS for the "%r" conversion,
    from constant tables of the UEFI and PI code ranges. */
#include "debug/StatusName.h"

/* Every name, each with its terminator, class after class, each class in
   index order. One block of text with a byte of span per name needs
   neither a pointer per name nor a relocation per pointer in the firmware
   image. */
static constexpr CHAR8 mStatusNameText[] =
    /* success and warnings, indexes 0 to 4 */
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

#define STATUS_NAME_COUNT 45u

/* The bytes from the start of each name to the start of the next. */
typedef struct {
  UINT8 Span[STATUS_NAME_COUNT];
} STATUS_NAME_SPANS;

/** The number of names in mStatusNameText, counted while compiling. */
static constexpr UINT32 CountStatusNames() {
  UINT32 Names = 0;
  for (CHAR8 Character : mStatusNameText) {
    Names += (Character == 0);
  }
  return Names;
}

static_assert(CountStatusNames() == STATUS_NAME_COUNT, "one span per status name");

/** Measures the names while compiling. */
static constexpr STATUS_NAME_SPANS MeasureStatusNames() {
  STATUS_NAME_SPANS Spans = {};
  UINT32 Name = 0;
  for (CHAR8 Character : mStatusNameText) {
    Spans.Span[Name]++;
    Name += (Character == 0);
  }
  return Spans;
}

static constexpr STATUS_NAME_SPANS mStatusNameSpans = MeasureStatusNames();

#define FIRST_SUCCESS_NAME 0u
#define FIRST_PI_WARNING_NAME 5u
#define FIRST_PI_ERROR_NAME 7u
#define FIRST_OEM_ERROR_NAME 10u
#define FIRST_ERROR_NAME 12u

/* The named indexes of one class: Count names from index FirstIndex on,
   the first of them at FirstName. */
typedef struct {
  UINT8 FirstIndex;
  UINT8 Count;
  UINT8 FirstName;
} STATUS_CLASS;

#define STATUS_CLASS_SHIFT 29u
#define STATUS_INDEX_MASK 0x1FFFFFFFu

/* The class of a code by its bits 31, 30 and 29. With bits 31 and 29
   clear the index is the whole code, which only codes 0 to 4 name; so a
   code with bit 30 set there names nothing. */
static CONST STATUS_CLASS mStatusClasses[] = {
    {0, 5, FIRST_SUCCESS_NAME},    /* 000: success and warnings */
    {0, 2, FIRST_PI_WARNING_NAME}, /* 001: PI warnings */
    {0, 0, FIRST_SUCCESS_NAME},    /* 010: warnings above 4 */
    {0, 2, FIRST_PI_WARNING_NAME}, /* 011: PI warnings */
    {1, 33, FIRST_ERROR_NAME},     /* 100: errors */
    {0, 3, FIRST_PI_ERROR_NAME},   /* 101: PI errors */
    {1, 2, FIRST_OEM_ERROR_NAME},  /* 110: OEM errors */
    {0, 3, FIRST_PI_ERROR_NAME},   /* 111: PI errors */
};

/** Finds the class by bits 31 to 29, the entry by the index, and the name's
    start by adding up the spans of the names before it. */
CONST CHAR8 *StatusName(EFI_STATUS Status) {
  CONST STATUS_CLASS *Class = &mStatusClasses[Status >> STATUS_CLASS_SHIFT];
  UINT32 Entry = (Status & STATUS_INDEX_MASK) - Class->FirstIndex;
  if (Entry >= Class->Count) {
    return NULL;
  }
  UINT32 Start = 0;
  for (UINT32 Before = 0; Before < Class->FirstName + Entry; Before++) {
    Start += mStatusNameSpans.Span[Before];
  }
  return &mStatusNameText[Start];
}
