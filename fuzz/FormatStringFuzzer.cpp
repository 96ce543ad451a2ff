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
#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "fuzz/CountedFormat.h"
#include "fuzz/FormatArguments.h"
#include "fuzz/FuzzCheck.h"

namespace velkor::fuzz {
namespace {

// The Size of the run that gives the whole text, when it fits.
constexpr UINT32 kWholeSize = 4096;
constexpr size_t kMaxFormat = 256;
constexpr UINT32 kMaxSize = 300;

// The arguments of one input, each in an allocation of its own.
struct Arguments {
  ArgumentSlots slots{};
  std::vector<std::unique_ptr<char[]>> texts;
  std::vector<std::unique_ptr<char16_t[]>> wideTexts;
  std::vector<std::unique_ptr<EFI_GUID>> guids;
};

Arguments argumentsFor(const std::vector<ArgumentKind>& kinds, FuzzedDataProvider& data) {
  Arguments a;
  for (size_t i = 0; i < kinds.size(); ++i) {
    switch (kinds[i]) {
      case ArgumentKind::Width:
        // Mostly small, sometimes anything, negative included.
        a.slots[i] = data.ConsumeBool() ? data.ConsumeIntegralInRange<uint32_t>(0, 64) : data.ConsumeIntegral<uint32_t>();
        break;
      case ArgumentKind::Int32:
        a.slots[i] = data.ConsumeIntegral<uint32_t>();
        break;
      case ArgumentKind::Int64:
        a.slots[i] = data.ConsumeIntegral<uint64_t>();
        break;
      case ArgumentKind::Text: {
        const std::string text = data.ConsumeRandomLengthString(64);
        auto copy = std::make_unique<char[]>(text.size() + 1);
        std::memcpy(copy.get(), text.c_str(), text.size() + 1);
        a.slots[i] = reinterpret_cast<uint64_t>(copy.get());
        a.texts.push_back(std::move(copy));
        break;
      }
      case ArgumentKind::WideText: {
        const size_t units = data.ConsumeIntegralInRange<size_t>(0, 32);
        auto text = std::make_unique<char16_t[]>(units + 1);
        for (size_t u = 0; u < units; ++u) text[u] = static_cast<char16_t>(data.ConsumeIntegralInRange<uint16_t>(1, 0xFFFF));
        text[units] = 0;
        a.slots[i] = reinterpret_cast<uint64_t>(text.get());
        a.wideTexts.push_back(std::move(text));
        break;
      }
      case ArgumentKind::Guid: {
        auto guid = std::make_unique<EFI_GUID>();
        const std::vector<uint8_t> bytes = data.ConsumeBytes<uint8_t>(sizeof(EFI_GUID));
        if (!bytes.empty()) std::memcpy(guid.get(), bytes.data(), bytes.size());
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
  FuzzedDataProvider data(bytes, length);
  const UINT32 size = data.ConsumeIntegralInRange<UINT32>(1, kMaxSize);
  const std::string formatText = data.ConsumeRandomLengthString(kMaxFormat);
  auto format = std::make_unique<char[]>(formatText.size() + 1);
  std::memcpy(format.get(), formatText.c_str(), formatText.size() + 1);

  const std::vector<ArgumentKind> kinds = argumentsAskedFor(format.get());
  if (kinds.size() > kArgumentSlots) return -1;
  const Arguments arguments = argumentsFor(kinds, data);
  const size_t asked = kinds.size();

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
