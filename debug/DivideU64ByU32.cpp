/** DivideU64ByU32: the module's only division, a shift-and-subtract loop
    that needs neither a division instruction nor an arithmetic runtime. */
#include "debug/NumberConversion.h"

#define DIVIDEND_BITS 64u

/** One quotient bit per iteration, most significant first. R and Quotient
    shift left as one chain, the top bit of Quotient entering R; then, when
    R >= Divisor, the divisor is taken from R and the bottom bit of Quotient
    set. R stays below Divisor between iterations, so for a Divisor of at
    most 0x80000000 the shifted R still fits in 32 bits and the division is
    exact.

    The iteration holds no conditional branch: the comparison gives the
    mask Fits, all ones when the divisor fits into R and zero when not,
    which both sets the quotient bit and selects what is subtracted. */
UINT64 DivideU64ByU32(UINT64 Dividend, UINT32 Divisor, UINT32 *Remainder) {
  UINT64 Quotient = Dividend;
  UINT32 R = 0;
  /* Counted down and tested at the bottom: a loop tested at the top is
     kept so by the size-optimised image, which then pays a jump back in
     each of the 64 iterations (11 instructions an iteration, not 12). */
  UINT32 Steps = DIVIDEND_BITS;
  do {
    // An add rather than an or: the same bit, since R << 1 ends in 0, but
    // it lets a 64-bit host shift and insert in one step (lea), which
    // shortens the loop's carried chain by a cycle; i686 code is the same.
    R = (R << 1) + (UINT32)(Quotient >> 63);
    Quotient <<= 1;
    UINT32 Fits = 0u - (UINT32)(R >= Divisor);
    Quotient |= Fits & 1u;
    R -= Divisor & Fits;
  } while (--Steps != 0);
  if (Remainder != NULL) {
    *Remainder = R;
  }
  return Quotient;
}
