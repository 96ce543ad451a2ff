/** DivideU64ByU32: the module's only division, a shift-and-subtract loop
    that needs neither a division instruction nor an arithmetic runtime. */
#include "debug/NumberConversion.h"

#define DIVIDEND_BITS 64u

/** One quotient bit per iteration, most significant first: the next bit of
    the dividend enters the remainder R, and the divisor is taken from R
    when it fits. R stays below Divisor between iterations, so for a Divisor
    of at most 0x80000000 it needs 32 bits and the division is exact.
    The iteration holds no conditional branch. R - Divisor is taken in a
    signed 64-bit register, whose sign spread over all 64 bits is the mask
    Keep: all ones when the divisor did not fit, zero when it did. Keep
    gives the divisor back (so what is taken from R is Divisor or nothing)
    and, inverted, is the quotient bit. The dividend's bits leave from the
    top of Bits while the quotient's enter Quotient from the bottom, as in
    one register shifting both; apart, they keep the remainder's chain of
    dependent steps short. */
UINT64 DivideU64ByU32(UINT64 Dividend, UINT32 Divisor, UINT32 *Remainder) {
  UINT64 Bits = Dividend;
  UINT64 Quotient = 0;
  INT64 Rest = 0;
  for (UINT32 Step = 0; Step < DIVIDEND_BITS; Step++) {
    Rest = Rest * 2 + (INT64)(Bits >> 63);
    Bits <<= 1;
    INT64 Difference = Rest - (INT64)Divisor;
    INT64 Keep = Difference >> 63;
    Rest = Difference + ((INT64)Divisor & Keep);
    Quotient = Quotient * 2u + (UINT64)(~Keep & 1);
  }
  if (Remainder != NULL) {
    *Remainder = (UINT32)Rest;
  }
  return Quotient;
}
