/** DivideU64ByU32: the module's only division, a shift-and-subtract loop
    that needs neither a division instruction nor an arithmetic runtime. */
#include "debug/NumberConversion.h"

#define DIVIDEND_BITS 64u

/** One quotient bit per iteration, most significant first: the next bit of
    the dividend enters the remainder R, and the divisor is taken from R
    when R >= Divisor. R stays below Divisor between iterations, so for a
    Divisor of at most 0x80000000 it needs 32 bits and the division is
    exact.

    The iteration holds no conditional branch. The loop carries not R but
    Difference = R - Divisor, in a signed 64-bit register, just after the
    new bit has entered R. Its sign spread over all 64 bits is the mask
    Keep: all ones when the divisor does not fit, zero when it does. The
    mask sets the quotient bit (~Keep) and selects what is taken from R:
    the divisor, or nothing, as Divisor & Keep gives it back. The next
    iteration's Difference is 2 * (Difference + (Divisor & Keep)) + Bit -
    Divisor, worked out as 2 * Difference + (Bit - Divisor) +
    (2 * Divisor & Keep), so that an iteration waits on the mask alone.
    Each quotient bit enters Quotient one iteration later, the last after
    the loop. The loop starts as if after a step in which R was 0 and the
    divisor did not fit (Difference = -Divisor, Keep all ones); that step's
    quotient bit, a 0, is the 65th and leaves Quotient at the top. The
    dividend's bits leave from the top of Bits. */
UINT64 DivideU64ByU32(UINT64 Dividend, UINT32 Divisor, UINT32 *Remainder) {
  INT64 Back = (INT64)Divisor;
  INT64 TwiceBack = 2 * Back;
  UINT64 Bits = Dividend;
  UINT64 Quotient = 0;
  INT64 Difference = -Back;
  INT64 Keep = -1;
  for (UINT32 Step = 0; Step < DIVIDEND_BITS; Step++) {
    Quotient = Quotient * 2u + (UINT64)(~Keep & 1);
    Difference = Difference * 2 + ((INT64)(Bits >> 63) - Back) + (TwiceBack & Keep);
    Bits <<= 1;
    Keep = Difference >> 63;
  }
  Quotient = Quotient * 2u + (UINT64)(~Keep & 1);
  if (Remainder != NULL) {
    *Remainder = (UINT32)(Difference + (Back & Keep));
  }
  return Quotient;
}
