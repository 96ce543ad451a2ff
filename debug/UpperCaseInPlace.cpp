/** UpperCaseInPlace: the upper-case form of hexadecimal digits and GUIDs,
    applied to text the engine has already produced. */
#include "debug/NumberConversion.h"

#define CASE_DISTANCE 0x20u
#define LETTER_COUNT 26u

/** Only "a" to "z" change; every other byte, those from 0x80 up included,
    is left as it is. */
CHAR8 *UpperCaseInPlace(CHAR8 *String) {
  for (CHAR8 *Next = String; *Next != 0; Next++) {
    if ((UINT32)(UINT8)*Next - (UINT32)'a' < LETTER_COUNT) {
      *Next = (CHAR8)(*Next - CASE_DISTANCE);
    }
  }
  return String;
}
