// Decoding a fuzzer input in the order the fuzzer has always read it.
#include "fuzz/FormatInput.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <cstring>

namespace velkor::fuzz {

namespace {

// Turns raw fuzzer bytes into one format call: a size, a format, then a value for each argument
// the format asks for. decodeFormatInput draws them in that order from a single provider, which it
// hands to valueFor for each value. The order and kind of draws are thus the input's encoding, and
// changing one alters what saved inputs mean.
FormatValue valueFor(ArgumentKind kind, FuzzedDataProvider& data) {
  FormatValue v{kind};
  switch (kind) {
    case ArgumentKind::Width:
      // Mostly small, sometimes anything, negative included.
      v.integer = data.ConsumeBool() ? data.ConsumeIntegralInRange<uint32_t>(0, 64) : data.ConsumeIntegral<uint32_t>();
      break;
    case ArgumentKind::Int32:
      v.integer = data.ConsumeIntegral<uint32_t>();
      break;
    case ArgumentKind::Int64:
      v.integer = data.ConsumeIntegral<uint64_t>();
      break;
    case ArgumentKind::Text:
      v.text = data.ConsumeRandomLengthString(64);
      break;
    case ArgumentKind::WideText: {
      const size_t units = data.ConsumeIntegralInRange<size_t>(0, 32);
      // Units start at 1, so no terminator falls inside the text.
      for (size_t u = 0; u < units; ++u) v.wideText += static_cast<char16_t>(data.ConsumeIntegralInRange<uint16_t>(1, 0xFFFF));
      break;
    }
    case ArgumentKind::Guid: {
      // When the input runs out this returns fewer bytes, or none, and the rest of the GUID stays
      // zero.
      const std::vector<uint8_t> bytes = data.ConsumeBytes<uint8_t>(sizeof(EFI_GUID));
      if (!bytes.empty()) std::memcpy(&v.guid, bytes.data(), bytes.size());
      break;
    }
  }
  return v;
}

}  // namespace

std::optional<FormatInput> decodeFormatInput(const uint8_t* bytes, std::size_t length, std::size_t maxArguments) {
  FuzzedDataProvider data(bytes, length);
  FormatInput input;
  input.size = data.ConsumeIntegralInRange<UINT32>(1, kMaxSize);
  input.format = data.ConsumeRandomLengthString(kMaxFormat).c_str();
  const std::vector<ArgumentKind> kinds = argumentsAskedFor(input.format.c_str());
  if (kinds.size() > maxArguments) return std::nullopt;
  for (ArgumentKind kind : kinds) input.arguments.push_back(valueFor(kind, data));
  return input;
}

}  // namespace velkor::fuzz
