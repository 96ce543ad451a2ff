/** NumberToDigits and NumberToText: a 64-bit value as decimal or
    hexadecimal text, lower case, one DivideU64ByU32 per digit. */
#include "debug/NumberConversion.h"

/** The digit character of a remainder: "0" to "9", then "a" onward.
    Worked out rather than looked up, so that no remainder can read past
    a table. */
static CHAR8 ToDigitCharacter(UINT32 Digit) {
  return (CHAR8)(Digit < 10u ? '0' + Digit : 'a' + (Digit - 10u));
}

/** The magnitude that is printed: a negative decimal value is negated (the
    most negative value gives 2^63); a negative hexadecimal value shows its
    bit pattern, only the low 32 bits of it when the caller widened a 32-bit
    argument. */
static UINT64 ComputeMagnitude(UINT32 Base, INT64 Value, BOOLEAN Is64Bit) {
  UINT64 Bits = (UINT64)Value;
  if (Value >= 0) {
    return Bits;
  }
  if (Base == 10u) {
    return 0u - Bits;
  }
  return Is64Bit ? Bits : (UINT64)(UINT32)Bits;
}

CHAR8 *NumberToDigits(CHAR8 *Buffer, UINT32 Base, INT64 Value, BOOLEAN Is64Bit) {
  UINT64 Rest = ComputeMagnitude(Base, Value, Is64Bit);
  CHAR8 *Next = Buffer;
  if (Rest == 0) {
    *Next++ = '0';
  }
  while (Rest != 0) {
    UINT32 Digit;
    Rest = DivideU64ByU32(Rest, Base, &Digit);
    *Next++ = ToDigitCharacter(Digit);
  }
  if (Base == 10u && Value < 0) {
    *Next++ = '-';
  }
  *Next = 0;
  return Next - 1;
}

/** Reverses the least-significant-first digits in place. */
CHAR8 *NumberToText(CHAR8 *Buffer, UINT32 Base, INT64 Value, BOOLEAN Is64Bit) {
  CHAR8 *Last = NumberToDigits(Buffer, Base, Value, Is64Bit);
  for (CHAR8 *First = Buffer; First < Last; First++, Last--) {
    CHAR8 Swap = *First;
    *First = *Last;
    *Last = Swap;
  }
  return Buffer;
}
