// FormatStringV against an arbitrary format, arguments and Size. Every
// buffer is allocated at exactly its size, so AddressSanitizer stops any
// write past Size and any read past a text, a GUID or the format. Checked
// on each input:
// - Size 1 gives an empty text and takes no argument;
// - with Size N of 1 or more the buffer holds the first N-1 bytes of the
//   whole text (all of it when shorter), then the terminator, and the result
//   is the number of bytes held; the whole text is taken from a run with a
//   larger Size, which must agree;
// - with Size 0 and room for the whole text, the same text comes back;
// - the engine takes no more arguments than the format asks for, and all
//   of them when the room did not run out;
// - an absent buffer or format gives -1 and takes nothing.
#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "fuzz/CountedFormat.h"
#include "fuzz/FormatArguments.h"
#include "fuzz/FormatInput.h"
#include "fuzz/FuzzCheck.h"

namespace velkor::fuzz {
namespace {

// The Size of the run that gives the whole text, when it fits.
constexpr UINT32 kWholeSize = 4096;

// The arguments of one input, each in an allocation of its own.
struct Arguments {
  ArgumentSlots slots{};
  std::vector<std::unique_ptr<char[]>> texts;
  std::vector<std::unique_ptr<char16_t[]>> wideTexts;
  std::vector<std::unique_ptr<EFI_GUID>> guids;
};

Arguments argumentsFor(const std::vector<FormatValue>& values) {
  Arguments a;
  for (size_t i = 0; i < values.size(); ++i) {
    const FormatValue& v = values[i];
    switch (v.kind) {
      case ArgumentKind::Width:
      case ArgumentKind::Int32:
      case ArgumentKind::Int64:
        a.slots[i] = v.integer;
        break;
      case ArgumentKind::Text: {
        auto copy = std::make_unique<char[]>(v.text.size() + 1);
        std::memcpy(copy.get(), v.text.c_str(), v.text.size() + 1);
        a.slots[i] = reinterpret_cast<uint64_t>(copy.get());
        a.texts.push_back(std::move(copy));
        break;
      }
      case ArgumentKind::WideText: {
        auto text = std::make_unique<char16_t[]>(v.wideText.size() + 1);
        std::memcpy(text.get(), v.wideText.c_str(), 2 * (v.wideText.size() + 1));
        a.slots[i] = reinterpret_cast<uint64_t>(text.get());
        a.wideTexts.push_back(std::move(text));
        break;
      }
      case ArgumentKind::Guid: {
        auto guid = std::make_unique<EFI_GUID>(v.guid);
        a.slots[i] = reinterpret_cast<uint64_t>(guid.get());
        a.guids.push_back(std::move(guid));
        break;
      }
    }
  }
  return a;
}

struct Formatted {
  std::vector<char> bytes;  // what the buffer holds before the terminator
  CountedResult counted;
};

// One call into a buffer of exactly `room` bytes, with the common checks.
Formatted formatInto(UINT32 size, size_t room, const char* format, const Arguments& a, size_t asked) {
  auto buffer = std::make_unique<char[]>(room);
  const CountedResult c = countedFormat(buffer.get(), size, format, a.slots);
  VELKOR_FUZZ_CHECK(c.result >= 0);
  VELKOR_FUZZ_CHECK(static_cast<size_t>(c.result) < room);
  VELKOR_FUZZ_CHECK(buffer[c.result] == 0);
  VELKOR_FUZZ_CHECK(c.taken <= asked);
  // Room left over means the whole format was read.
  if (size == 0 || static_cast<UINT32>(c.result) < size - 1) VELKOR_FUZZ_CHECK(c.taken == asked);
  return {std::vector<char>(buffer.get(), buffer.get() + c.result), c};
}

void checkAbsentBufferOrFormat(const char* format, const Arguments& a) {
  VELKOR_FUZZ_CHECK(countedFormat(nullptr, 16, format, a.slots).result == -1);
  VELKOR_FUZZ_CHECK(countedFormat(nullptr, 16, format, a.slots).taken == 0);
  char untouched = 0x5A;
  const CountedResult c = countedFormat(&untouched, 1, nullptr, a.slots);
  VELKOR_FUZZ_CHECK(c.result == -1 && c.taken == 0 && untouched == 0x5A);
}

}  // namespace
}  // namespace velkor::fuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t length) {
  using namespace velkor::fuzz;
  const std::optional<FormatInput> input = decodeFormatInput(bytes, length, kArgumentSlots);
  if (!input) return -1;
  const UINT32 size = input->size;
  auto format = std::make_unique<char[]>(input->format.size() + 1);
  std::memcpy(format.get(), input->format.c_str(), input->format.size() + 1);
  const Arguments arguments = argumentsFor(input->arguments);
  const size_t asked = input->arguments.size();

  checkAbsentBufferOrFormat(format.get(), arguments);
  const Formatted one = formatInto(1, 1, format.get(), arguments, asked);
  VELKOR_FUZZ_CHECK(one.counted.result == 0 && one.counted.taken == 0);

  const Formatted whole = formatInto(kWholeSize, kWholeSize, format.get(), arguments, asked);
  const Formatted cut = formatInto(size, size, format.get(), arguments, asked);
  const size_t expected = std::min<size_t>(size - 1, whole.bytes.size());
  VELKOR_FUZZ_CHECK(cut.bytes.size() == expected);
  VELKOR_FUZZ_CHECK(std::equal(cut.bytes.begin(), cut.bytes.end(), whole.bytes.begin()));
  VELKOR_FUZZ_CHECK(cut.counted.taken <= whole.counted.taken);

  // The whole text fitted, so no width reached the limit: Size 0 with room
  // for exactly that text and its terminator gives it again.
  if (whole.bytes.size() < kWholeSize - 1) {
    const Formatted unlimited = formatInto(0, whole.bytes.size() + 1, format.get(), arguments, asked);
    VELKOR_FUZZ_CHECK(unlimited.bytes == whole.bytes);
  }
  return 0;
}
