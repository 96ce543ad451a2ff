/** ParseDecimal: the written field width of a directive, saturated to the
    32-bit range instead of failing. */
#include "debug/NumberConversion.h"

/* Any magnitude above this one saturates alike for both signs, so the
   accumulator stops growing here however many digits follow. */
#define MAGNITUDE_CAP 0x80000000u
/* The largest magnitude that can take one more digit within 32 bits. */
#define LAST_GROWING_MAGNITUDE 0x0CCCCCCCu
#define POSITIVE_LIMIT 0x7FFFFFFFu

/** Blanks are the space and the tab only. A "-" may be followed by a "+",
    not the other way round. Every digit is consumed; *End is left after the
    last one, or after the blanks and signs when no digit follows. */
INT32 ParseDecimal(CONST CHAR8 *String, CONST CHAR8 **End) {
  while (*String == ' ' || *String == '\t') {
    String++;
  }
  BOOLEAN Negative = (*String == '-');
  String += Negative;
  String += (*String == '+');

  UINT32 Magnitude = 0;
  for (UINT32 Digit = (UINT8)*String - (UINT32)'0'; Digit < 10u; Digit = (UINT8)*String - (UINT32)'0') {
    Magnitude = Magnitude > LAST_GROWING_MAGNITUDE ? MAGNITUDE_CAP : Magnitude * 10u + Digit;
    String++;
  }
  *End = String;

  UINT32 Limit = POSITIVE_LIMIT + Negative;
  if (Magnitude > Limit) {
    Magnitude = Limit;
  }
  return (INT32)(Negative ? 0u - Magnitude : Magnitude);
}
