// The count comes from the va_list itself. On x86-64 System V a va_list is
// an array of one record, so FormatStringV advances the caller's record as
// it takes arguments: the general-purpose register offset moves by 8 for
// each argument taken from registers, the overflow area pointer by 8 for
// each one taken from the stack. Every argument the engine takes is an
// integer or a location of at most 8 bytes, so the sum counts them exactly.
#include "fuzz/CountedFormat.h"

#include <cstdarg>
#include <cstring>
#include <utility>

#include "debug/FormatString.h"

#if !defined(__x86_64__) || defined(_WIN32)
#error "counting the arguments taken needs the x86-64 System V va_list"
#endif

namespace velkor::fuzz {

namespace {

struct VaListRecord {
  unsigned gpOffset;
  unsigned fpOffset;
  const char* overflowArea;
  const char* registerSaveArea;
};
static_assert(sizeof(va_list) == sizeof(VaListRecord));

CountedResult callWith(CHAR8* buffer, UINT32 size, const CHAR8* format, ...) {
  va_list args;
  va_start(args, format);
  // Copied out rather than read through a cast, which would alias va_list.
  VaListRecord before;
  std::memcpy(&before, args, sizeof before);
  CountedResult counted{FormatStringV(buffer, size, format, args), 0};
  VaListRecord after;
  std::memcpy(&after, args, sizeof after);
  counted.taken = (after.gpOffset - before.gpOffset) / 8 + static_cast<std::size_t>(after.overflowArea - before.overflowArea) / 8;
  va_end(args);
  return counted;
}

template <std::size_t... Slot>
CountedResult spread(CHAR8* buffer, UINT32 size, const CHAR8* format, const ArgumentSlots& slots,
                     std::index_sequence<Slot...>) {
  return callWith(buffer, size, format, slots[Slot]...);
}

}  // namespace

CountedResult countedFormat(CHAR8* buffer, UINT32 size, const CHAR8* format, const ArgumentSlots& slots) {
  return spread(buffer, size, format, slots, std::make_index_sequence<kArgumentSlots>{});
}

}  // namespace velkor::fuzz
