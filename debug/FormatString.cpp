/** The format engine: copies each literal run of the format as it is and
    turns each directive into text, cut to the room that Size leaves. */
#include "debug/FormatString.h"
#include "debug/FormatNested.h"
#include "debug/NumberConversion.h"

/* With Size 0 nothing limits the text, so a width from here up, which is
   what a negative width reads as, pads nothing there instead of 4 GiB. Any
   width below it pads in full: a written width saturates at 0x7FFFFFFF, so
   with Size 0 one directive writes at most 0x7FFFFFFF pad characters (2 GiB)
   before its number, and the caller must have room for them. */
#define UNLIMITED_WIDTH_BOUND 0x80000000u

/* Every character that can begin a written width (digits, blanks and
   signs) lies below this one and every conversion character above it, so
   ParseDecimal, which would read nothing there, is not called for "%d". */
#define WIDTH_CHARACTER_BOUND 0x40u

/* What a location conversion prints for an absent location. */
static CONST CHAR8 mAbsentText[] = "(null)";

typedef enum {
  ConvertText,
  ConvertWideText,
  ConvertCharacter,
  ConvertGuid,
  ConvertStatus,
  /* The numbers come last: only they may follow "l". */
  ConvertDecimal,
  ConvertHexadecimal
} CONVERSION_KIND;

/* One conversion character of the format language; UpperCase is for
   hexadecimal numbers and GUIDs. */
typedef struct {
  CHAR8 Character;
  UINT8 Kind;
  BOOLEAN UpperCase;
} CONVERSION;

/* The most used conversions come first, as the table is searched in order. */
static CONST CONVERSION mConversions[] = {
    {'x', ConvertHexadecimal, FALSE}, {'d', ConvertDecimal, FALSE},     {'s', ConvertText, FALSE},
    {'X', ConvertHexadecimal, TRUE},  {'i', ConvertDecimal, FALSE},     {'p', ConvertHexadecimal, TRUE},
    {'a', ConvertText, FALSE},        {'S', ConvertWideText, FALSE},    {'c', ConvertCharacter, FALSE},
    {'g', ConvertGuid, FALSE},        {'G', ConvertGuid, TRUE},         {'r', ConvertStatus, FALSE},
};

/* Where the text goes and how many characters may still go there before
   the terminator's byte. The engine keeps it in a local of its own and
   every writer below is inlined into it, so that both stay in registers:
   passed to a writer out of line, the pair would be stored and loaded
   again for every character. */
typedef struct {
  CHAR8 *Next;
  UINT32 Room;
} FORMAT_OUTPUT;

/* Forced: left to itself, the size-optimised image calls some writers,
   and each call costs the registers above. */
#define ENGINE_WRITER static inline __attribute__((always_inline))

/** The conversion that Character names, or NULL when it names none. */
static CONST CONVERSION *FindConversion(CHAR8 Character) {
  for (CONST CONVERSION &Conversion : mConversions) {
    if (Conversion.Character == Character) {
      return &Conversion;
    }
  }
  return NULL;
}

/** Writes one character; there is room for it. */
ENGINE_WRITER VOID WriteCharacter(FORMAT_OUTPUT *Output, CHAR8 Character) {
  *Output->Next++ = Character;
  Output->Room--;
}

/** Copies Text up to its terminator or the first Stop character, whichever
    comes first, as far as the room goes; the first character is copied
    unlooked at, so the caller has seen that it is neither and that there
    is room. The literal runs of the format (Stop "%") and every 8-bit text
    (Stop 0) are copied by this one loop, a run at a time.
    @return where copying stopped in Text. */
ENGINE_WRITER CONST CHAR8 *WriteRun(FORMAT_OUTPUT *Output, CONST CHAR8 *Text, CHAR8 Stop) {
  UINT32 Copied = 0;
  do {
    Output->Next[Copied] = Text[Copied];
    Copied++;
  } while (Copied != Output->Room && Text[Copied] != Stop && Text[Copied] != 0);
  Output->Next += Copied;
  Output->Room -= Copied;
  return Text + Copied;
}

ENGINE_WRITER VOID WriteText(FORMAT_OUTPUT *Output, CONST CHAR8 *Text) {
  if (Output->Room != 0 && *Text != 0) {
    WriteRun(Output, Text, 0);
  }
}

/** The low byte of each 16-bit unit up to the zero unit. */
ENGINE_WRITER VOID WriteWideText(FORMAT_OUTPUT *Output, CONST CHAR16 *Text) {
  while (Output->Room != 0 && *Text != 0) {
    WriteCharacter(Output, (CHAR8)*Text++);
  }
}

ENGINE_WRITER VOID WritePad(FORMAT_OUTPUT *Output, CHAR8 Pad, UINT32 Count) {
  for (; Output->Room != 0 && Count != 0; Count--) {
    WriteCharacter(Output, Pad);
  }
}

/** Takes in the count of a nested FormatString written at Output->Next. */
ENGINE_WRITER VOID Advance(FORMAT_OUTPUT *Output, INT32 Count) {
  Output->Next += Count;
  Output->Room -= (UINT32)Count;
}

/** Writes the pad characters that bring a number's text of Length
    characters up to Width, both compared as unsigned, within the bound
    that UNLIMITED_WIDTH_BOUND sets when Unlimited (Size 0). */
ENGINE_WRITER VOID WriteNumberPad(FORMAT_OUTPUT *Output, CHAR8 Pad, UINT32 Width, UINT32 Length, BOOLEAN Unlimited) {
  if (Width > Length && !(Unlimited && Width >= UNLIMITED_WIDTH_BOUND)) {
    WritePad(Output, Pad, Width - Length);
  }
}

/** Choices of this engine where the language leaves one:
    - an absent (NULL) location given to "s", "a", "S", "g" or "G" is never
      read; "(null)" is printed instead and uses room like any text;
    - with Size 0 the room is the whole 32-bit range, and widths are
      bounded as UNLIMITED_WIDTH_BOUND says;
    - "p" without "l" takes a 32-bit value on every build.
    The count returned is that of the bytes written, never of the uncut
    text. */
INT32 FormatStringV(CHAR8 *Buffer, UINT32 Size, CONST CHAR8 *Format, VA_LIST Args) {
  if (Buffer == NULL || Format == NULL) {
    return -1;
  }
  FORMAT_OUTPUT Output = {Buffer, Size - 1u};
  BOOLEAN Unlimited = (Size == 0);

  while (Output.Room != 0 && *Format != 0) {
    /* A literal run, or the second "%" of "%%" and the run after it. */
    if (*Format != '%' || Format[1] == '%') {
      Format = WriteRun(&Output, Format + (*Format == '%'), '%');
      continue;
    }
    Format++;

    CHAR8 Pad = ' ';
    if (*Format == '0') {
      Pad = '0';
      Format++;
    }
    UINT32 Width = 0;
    if (*Format == '*') {
      Width = VA_ARG(Args, UINT32);
      Format++;
    } else if ((UINT8)*Format < WIDTH_CHARACTER_BOUND) {
      CONST CHAR8 *WidthEnd;
      Width = (UINT32)ParseDecimal(Format, &WidthEnd);
      Format = WidthEnd;
    }

    /* A character that names no conversion here ends the directive and is
       read again as format text; only a number may follow "l". */
    BOOLEAN Is64Bit = (*Format == 'l');
    Format += Is64Bit;
    CONST CONVERSION *Conversion = FindConversion(*Format);
    if (Conversion == NULL || (Is64Bit && Conversion->Kind < ConvertDecimal)) {
      continue;
    }
    Format++;

    /* Every 8-bit text, a number's included, ends in one WriteText. */
    CHAR8 Number[NUMBER_TEXT_SIZE];
    CONST CHAR8 *Text = NULL;
    /* Every kind of mConversions has its case; ConvertText is the default,
       so that no test is left for a kind the table cannot hold. */
    switch (Conversion->Kind) {
      default:
        Text = VA_ARG(Args, CONST CHAR8 *);
        break;
      case ConvertWideText: {
        CONST CHAR16 *WideText = VA_ARG(Args, CONST CHAR16 *);
        if (WideText != NULL) {
          WriteWideText(&Output, WideText);
          continue;
        }
        break;
      }
      case ConvertCharacter:
        WriteCharacter(&Output, (CHAR8)VA_ARG(Args, UINT32));
        continue;
      case ConvertGuid: {
        CONST EFI_GUID *Guid = VA_ARG(Args, CONST EFI_GUID *);
        if (Guid != NULL) {
          Advance(&Output, FormatGuid(Output.Next, Output.Room + 1u, Guid, Conversion->UpperCase));
          continue;
        }
        break;
      }
      case ConvertStatus:
        Advance(&Output, FormatStatus(Output.Next, Output.Room + 1u, VA_ARG(Args, EFI_STATUS)));
        continue;
      case ConvertDecimal:
      case ConvertHexadecimal: {
        INT64 Value = Is64Bit ? VA_ARG(Args, INT64) : (INT64)VA_ARG(Args, INT32);
        Text = NumberToText(Number, Conversion->Kind == ConvertDecimal ? 10u : 16u, Value, Is64Bit);
        if (Conversion->UpperCase) {
          UpperCaseInPlace(Number);
        }
        UINT32 Length = 0;
        while (Number[Length] != 0) {
          Length++;
        }
        WriteNumberPad(&Output, Pad, Width, Length, Unlimited);
        break;
      }
    }
    WriteText(&Output, Text != NULL ? Text : mAbsentText);
  }
  *Output.Next = 0;
  return (INT32)(Output.Next - Buffer);
}

INT32 FormatString(CHAR8 *Buffer, UINT32 Size, CONST CHAR8 *Format, ...) {
  VA_LIST Args;
  VA_START(Args, Format);
  INT32 Count = FormatStringV(Buffer, Size, Format, Args);
  VA_END(Args);
  return Count;
}
