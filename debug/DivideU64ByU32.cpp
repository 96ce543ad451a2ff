/** DivideU64ByU32: the module's only division, a shift-and-subtract loop
    that needs neither a division instruction nor an arithmetic runtime. */
#include "debug/NumberConversion.h"

#define DIVIDEND_BITS 64u

/** One quotient bit per iteration, most significant first. The remainder R
    stays below Divisor before each shift, so for a Divisor of at most
    0x80000000 it fits 32 bits and the division is exact. The iteration
    holds no conditional branch: the borrow of R - Divisor, taken over 64
    bits, gives an all-ones mask when R >= Divisor and zero otherwise; the
    mask selects what is subtracted and sets the quotient bit. */
UINT64 DivideU64ByU32(UINT64 Dividend, UINT32 Divisor, UINT32 *Remainder) {
  UINT64 Quotient = Dividend;
  UINT32 Rest = 0;
  for (UINT32 Bit = 0; Bit < DIVIDEND_BITS; Bit++) {
    Rest = (Rest << 1) | (UINT32)(Quotient >> 63);
    Quotient <<= 1;
    UINT32 Fits = ~(UINT32)(((UINT64)Rest - Divisor) >> 32);
    Rest -= Divisor & Fits;
    Quotient |= Fits & 1u;
  }
  if (Remainder != NULL) {
    *Remainder = Rest;
  }
  return Quotient;
}
