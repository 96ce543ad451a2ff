/** StatusName: the symbolic name of an EFI_STATUS for the "%r" conversion,
    from constant tables of the UEFI and PI code ranges. The names are kept
    encoded, recurring pieces of text stored once, as the largest item of
    the image; the encoding is worked out while compiling. */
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

/* Pieces of text that recur in the names, stored once each. In the encoded
   names a byte from 1 to PIECE_COUNT stands for that piece (1 for the
   first); every other byte stands for itself, as no name holds a control
   character. Where two pieces could start at a place, the one listed first
   is taken. */
static constexpr CHAR8 mStatusNamePieces[] =
    "EFI_\0"
    "_ERROR\0"
    "WARN_\0"
    "INTERRUPT_\0"
    "BUFFER_TOO_SMALL\0"
    "NOT_\0"
    "SOURCE_\0"
    "FAILURE\0"
    "_OF_\0"
    "INVALID_\0"
    "UNDEFINED_\0"
    "MEDIA\0"
    "START\0"
    "VOLUME_\0"
    "ED";

#define PIECE_COUNT 15u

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
static_assert(CountTexts(mStatusNamePieces) == PIECE_COUNT, "pieces are numbered 1 to PIECE_COUNT");

/** The piece of mStatusNamePieces that starts at Text, as its byte in an
    encoded name, or 0 when none does. *Length receives its length. */
static constexpr UINT8 PieceAt(CONST CHAR8 *Text, UINT32 *Length) {
  UINT32 Start = 0;
  for (UINT32 Piece = 1; Piece <= PIECE_COUNT; Piece++) {
    UINT32 Matched = 0;
    while (mStatusNamePieces[Start + Matched] != 0 && mStatusNamePieces[Start + Matched] == Text[Matched]) {
      Matched++;
    }
    if (mStatusNamePieces[Start + Matched] == 0) {
      *Length = Matched;
      return (UINT8)Piece;
    }
    while (mStatusNamePieces[Start] != 0) {
      Start++;
    }
    Start++;
  }
  *Length = 1;
  return 0;
}

/** Encodes the names, or only counts the encoded bytes when Out is NULL.
    Returns the number of bytes, terminators included. */
static constexpr UINT32 EncodeStatusNames(CHAR8 *Out) {
  UINT32 Written = 0;
  for (UINT32 At = 0; At < sizeof(mStatusNameText);) {
    UINT32 Length = 0;
    UINT8 Piece = mStatusNameText[At] == 0 ? 0 : PieceAt(&mStatusNameText[At], &Length);
    if (Out != NULL) {
      Out[Written] = Piece != 0 ? (CHAR8)Piece : mStatusNameText[At];
    }
    Written++;
    At += Piece != 0 ? Length : 1;
  }
  return Written;
}

#define ENCODED_NAMES_SIZE EncodeStatusNames(NULL)

typedef struct {
  CHAR8 Byte[ENCODED_NAMES_SIZE];
} ENCODED_STATUS_NAMES;

static constexpr ENCODED_STATUS_NAMES EncodedStatusNames() {
  ENCODED_STATUS_NAMES Encoded = {};
  EncodeStatusNames(Encoded.Byte);
  return Encoded;
}

static constexpr ENCODED_STATUS_NAMES mEncodedStatusNames = EncodedStatusNames();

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

/** The Index-th of the NUL-separated texts that begin at Text. */
static CONST CHAR8 *NthText(CONST CHAR8 *Text, UINT32 Index) {
  for (; Index != 0; Index--) {
    while (*Text++ != 0) {
    }
  }
  return Text;
}

/** Finds the class by bits 31 to 29, the entry by the index, and writes
    the entry's name into Name, each piece byte replaced by its piece. */
CONST CHAR8 *StatusName(EFI_STATUS Status, CHAR8 *Name) {
  CONST STATUS_CLASS *Class = &mStatusClasses[Status >> STATUS_CLASS_SHIFT];
  UINT32 Entry = (Status & STATUS_INDEX_MASK) - Class->FirstIndex;
  if (Entry >= Class->Count) {
    return NULL;
  }
  CHAR8 *Next = Name;
  for (CONST CHAR8 *Encoded = NthText(mEncodedStatusNames.Byte, Class->FirstName + Entry); *Encoded != 0;
       Encoded++) {
    UINT8 Byte = (UINT8)*Encoded;
    if (Byte > PIECE_COUNT) {
      *Next++ = (CHAR8)Byte;
      continue;
    }
    for (CONST CHAR8 *Piece = NthText(mStatusNamePieces, Byte - 1u); *Piece != 0; Piece++) {
      *Next++ = *Piece;
    }
  }
  *Next = 0;
  return Name;
}
