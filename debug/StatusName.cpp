/** StatusName: the symbolic name of an EFI_STATUS for the "%r" conversion,
    from constant tables of the UEFI and PI code ranges. The names, the
    largest item of the image, are kept packed at five bits a character
    with their common prefix stored once; the packing is worked out while
    compiling from the names as written below. */
#include "debug/StatusName.h"

/* Every name, each with its terminator, class after class, each class in
   index order. Only the encoded form below goes into the image. */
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

/* Every name begins with this prefix, which is written once here. */
static constexpr CHAR8 mStatusNamePrefix[] = "EFI_";
#define PREFIX_LENGTH (sizeof(mStatusNamePrefix) - 1u)

/* The rest of a name is kept as one 5-bit code per character, the code
   being the character's place in this alphabet; code 0 ends a name. The
   codes of all names follow one another, lowest bit first, in one block of
   bytes. */
static constexpr CHAR8 mStatusNameAlphabet[] = "\0ABCDEFGHIJKLMNOPQRSTUVWXYZ_0239";
#define CODE_BITS 5u
#define CODE_MASK 0x1Fu
static_assert(sizeof(mStatusNameAlphabet) - 1u == CODE_MASK + 1u, "one character per 5-bit code");

/** The number of NUL-separated texts in Text, counted while compiling. */
template <UINT32 Size>
static constexpr UINT32 CountTexts(CONST CHAR8 (&Text)[Size]) {
  UINT32 Texts = 0;
  for (CHAR8 Character : Text) {
    Texts += (Character == 0);
  }
  return Texts;
}

static_assert(CountTexts(mStatusNameText) == STATUS_NAME_COUNT, "one name per named code");

/** The code of Character, or CODE_MASK + 1 when the alphabet lacks it. */
static constexpr UINT32 CodeOf(CHAR8 Character) {
  for (UINT32 Code = 0; Code <= CODE_MASK; Code++) {
    if (mStatusNameAlphabet[Code] == Character) {
      return Code;
    }
  }
  return CODE_MASK + 1u;
}

/** Packs the codes of every name after its prefix, or only counts the bits
    when Out is NULL. Returns the bits, or 0 when a name lacks the prefix
    or holds a character outside the alphabet. */
static constexpr UINT32 PackStatusNames(UINT8 *Out) {
  UINT32 Bit = 0;
  for (UINT32 At = 0; At < sizeof(mStatusNameText); At++) {
    for (UINT32 Index = 0; Index < PREFIX_LENGTH; Index++, At++) {
      if (mStatusNameText[At] != mStatusNamePrefix[Index]) {
        return 0;
      }
    }
    for (;; At++) {
      UINT32 Code = CodeOf(mStatusNameText[At]);
      if (Code > CODE_MASK) {
        return 0;
      }
      for (UINT32 Index = 0; Index < CODE_BITS; Index++, Bit++) {
        if (Out != NULL) {
          Out[Bit / 8u] = (UINT8)(Out[Bit / 8u] | ((Code >> Index) & 1u) << (Bit % 8u));
        }
      }
      if (Code == 0) {
        break;
      }
    }
  }
  return Bit;
}

static_assert(PackStatusNames(NULL) != 0, "every name has the prefix and only characters of the alphabet");

/* One byte more than the codes fill, so that reading the two bytes that a
   code may straddle stays within the block. */
#define PACKED_NAMES_SIZE (PackStatusNames(NULL) / 8u + 2u)

typedef struct {
  UINT8 Byte[PACKED_NAMES_SIZE];
} PACKED_STATUS_NAMES;

static constexpr PACKED_STATUS_NAMES PackedStatusNames() {
  PACKED_STATUS_NAMES Packed = {};
  PackStatusNames(Packed.Byte);
  return Packed;
}

static constexpr PACKED_STATUS_NAMES mPackedStatusNames = PackedStatusNames();

/** The length of the longest name, measured while compiling. */
static constexpr UINT32 LongestStatusName() {
  UINT32 Longest = 0;
  UINT32 Length = 0;
  for (CHAR8 Character : mStatusNameText) {
    Length = Character == 0 ? 0 : Length + 1;
    Longest = Length > Longest ? Length : Longest;
  }
  return Longest;
}

static_assert(LongestStatusName() + 1 == STATUS_NAME_SIZE, "STATUS_NAME_SIZE holds the longest name");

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

/** The 5-bit code that starts at Bit of the packed names. */
static UINT32 CodeAt(UINT32 Bit) {
  CONST UINT8 *Pair = &mPackedStatusNames.Byte[Bit >> 3];
  return ((UINT32)Pair[0] | (UINT32)Pair[1] << 8) >> (Bit & 7u) & CODE_MASK;
}

/** Finds the class by bits 31 to 29 and the entry by the index, skips the
    names before the entry's, and writes the prefix and then the characters
    of the entry's codes into Name. */
CONST CHAR8 *StatusName(EFI_STATUS Status, CHAR8 *Name) {
  CONST STATUS_CLASS *Class = &mStatusClasses[Status >> STATUS_CLASS_SHIFT];
  UINT32 Entry = (Status & STATUS_INDEX_MASK) - Class->FirstIndex;
  if (Entry >= Class->Count) {
    return NULL;
  }
  UINT32 Bit = 0;
  for (UINT32 Before = Class->FirstName + Entry; Before != 0; Bit += CODE_BITS) {
    Before -= (CodeAt(Bit) == 0);
  }
  CHAR8 *Next = Name;
  for (CONST CHAR8 *Prefix = mStatusNamePrefix; *Prefix != 0; Prefix++) {
    *Next++ = *Prefix;
  }
  for (UINT32 Code = CodeAt(Bit); Code != 0; Code = CodeAt(Bit)) {
    *Next++ = mStatusNameAlphabet[Code];
    Bit += CODE_BITS;
  }
  *Next = 0;
  return Name;
}
