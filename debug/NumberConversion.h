/** Division, digit conversion, width parsing and upper-casing for the
    format engine. No division instruction is used anywhere in the module:
    DivideU64ByU32 is its only division. */
#pragma once

#include "platform/Base.h"

/** Divides a 64-bit value by a 32-bit divisor from 1 to 0x80000000.
    Stores the remainder at Remainder when that is not NULL. */
UINT64 DivideU64ByU32(UINT64 Dividend, UINT32 Divisor, UINT32 *Remainder);

/* The bytes of the longest text NumberToText writes, which its caller's
   buffer must hold: in base 10 the 19 digits of 2^63, the "-" and the
   terminator (in base 16 at most 16 digits and the terminator). */
#define NUMBER_TEXT_SIZE 21u

/** Writes the digits of Value in Base (10 or 16), least significant first,
    then a '-' for a negative decimal value and a terminator.
    Returns the location of the last character before the terminator. */
CHAR8 *NumberToDigits(CHAR8 *Buffer, UINT32 Base, INT64 Value, BOOLEAN Is64Bit);

/** Writes Value in Base, most significant digit first. Returns Buffer. */
CHAR8 *NumberToText(CHAR8 *Buffer, UINT32 Base, INT64 Value, BOOLEAN Is64Bit);

/** Reads a decimal number after blanks and an optional "-" then "+",
    saturated to the 32-bit range. *End receives the first unread position. */
INT32 ParseDecimal(CONST CHAR8 *String, CONST CHAR8 **End);

/** Turns "a" to "z" into "A" to "Z" in place. Returns String. */
CHAR8 *UpperCaseInPlace(CHAR8 *String);
