// LZMA alone streams through liblzma.
#include "formats/Lzma.h"

#include <lzma.h>

#include <algorithm>

#include "formats/HexText.h"
#include "formats/Limits.h"

namespace velkor::formats {

namespace {


// Drives liblzma in both directions through one loop, runToEnd, which offers the whole input at
// once and enlarges the output until the coder reports the end. Decompression checks the header's
// claimed size before that loop and the real length after it. Compression writes the size into the
// header once the loop is done. The coder's memory belongs to a StreamGuard, so it is released on
// errors too.
constexpr std::size_t kSizeField = 5;
constexpr std::size_t kHeaderSize = 13;
constexpr std::uint64_t kSizeUnknown = ~std::uint64_t{0};
constexpr std::uint32_t kPreset = 6;

// Whole mebibytes read as such, so 0x8000000 becomes "128 MiB", while 0x180000 stays in
// hexadecimal.
std::string describeBytes(std::uint64_t bytes) {
  if (bytes >= kMiB && bytes % kMiB == 0) return std::to_string(bytes / kMiB) + " MiB";
  return hexNumber(bytes) + " bytes";
}

// The initialiser matters even if starting the coder fails, since lzma_end runs on the stream
// regardless.
struct StreamGuard {
  lzma_stream stream = LZMA_STREAM_INIT;
  ~StreamGuard() { lzma_end(&stream); }
};

// Runs the coder over all of `input` into a buffer that starts at
// `initialSize` and grows to at most `maxBytes`.
Bytes runToEnd(lzma_stream& stream, ByteView input, std::size_t initialSize, std::uint64_t maxBytes,
               const char* failure) {
  // At least one byte, because doubling an empty buffer would leave it empty.
  Bytes out(std::max<std::size_t>(initialSize, 1));
  stream.next_in = input.data();
  stream.avail_in = input.size();
  stream.next_out = out.data();
  stream.avail_out = out.size();
  for (;;) {
    // No more input will follow, so the coder is told to finish from the first call and on each
    // later one.
    const lzma_ret ret = lzma_code(&stream, LZMA_FINISH);
    if (ret == LZMA_STREAM_END) break;
    if (ret == LZMA_MEMLIMIT_ERROR) {
      throw FormatError("the LZMA data needs more than " + describeBytes(kMaxLzmaDecoderMemory) +
                        " of memory to decode");
    }
    // LZMA_BUF_ERROR means no progress was possible. With the output full, more room may cure
    // that; with room left, the input has run out before the end of the stream.
    if (ret != LZMA_OK && ret != LZMA_BUF_ERROR) throw FormatError(failure);
    if (stream.avail_out == 0) {
      const std::size_t used = out.size();
      if (used >= maxBytes) {
        throw FormatError("the LZMA data decompresses to more than the limit of " + describeBytes(maxBytes));
      }
      // Resizing may move the buffer, so the output pointer is set again from the count of bytes
      // already written.
      out.resize(static_cast<std::size_t>(std::min<std::uint64_t>(maxBytes, std::uint64_t{used} * 2)));
      stream.next_out = out.data() + used;
      stream.avail_out = out.size() - used;
    } else if (ret == LZMA_BUF_ERROR) {
      throw FormatError(failure);
    }
  }
  out.resize(out.size() - stream.avail_out);
  return out;
}

}  // namespace

Bytes lzmaDecompress(ByteView stream, std::uint64_t maxBytes) {
  const ByteReader in(stream, "LZMA data");
  if (stream.size() < kHeaderSize) throw FormatError("LZMA data shorter than its header");
  const std::uint64_t declared = in.u64(kSizeField, "LZMA size");
  if (declared != kSizeUnknown && declared > maxBytes) {
    throw FormatError("the LZMA data claims " + hexNumber(declared) + " uncompressed bytes, more than the limit of " +
                      describeBytes(maxBytes));
  }
  StreamGuard guard;
  if (lzma_alone_decoder(&guard.stream, kMaxLzmaDecoderMemory) != LZMA_OK) {
    throw FormatError("cannot start the LZMA decoder");
  }
  // A declared size is allocated exactly; otherwise four times the input is a first guess, held to
  // the limit.
  const std::size_t initial =
      declared != kSizeUnknown ? static_cast<std::size_t>(declared) : std::min<std::uint64_t>(maxBytes, stream.size() * 4);
  // The extra byte allows another call when the output is full but the end is not yet reported. A
  // declared 0x1000 can grow to 0x1001 instead of being refused as over the limit.
  const std::uint64_t cap = declared != kSizeUnknown ? declared + 1 : maxBytes;
  Bytes out = runToEnd(guard.stream, stream, initial, cap, "the LZMA data is corrupt");
  if (declared != kSizeUnknown && out.size() != declared) {
    throw FormatError("the LZMA data gives " + hexNumber(out.size()) + " bytes, its header says " + hexNumber(declared));
  }
  return out;
}

Bytes lzmaCompress(ByteView data) {
  lzma_options_lzma options;
  // This call returns true on failure, unlike the lzma_ret results tested elsewhere.
  if (lzma_lzma_preset(&options, kPreset)) throw FormatError("cannot set up the LZMA encoder");
  StreamGuard guard;
  if (lzma_alone_encoder(&guard.stream, &options) != LZMA_OK) throw FormatError("cannot start the LZMA encoder");
  // The spare 4096 bytes leave room for the header and for data that does not shrink; runToEnd
  // still grows the buffer if they are not enough.
  Bytes out = runToEnd(guard.stream, data, data.size() + 4096, UINT64_MAX, "the LZMA encoder failed");
  // The encoder works as a stream and marks the size as unknown, so bytes 5 to 12 are overwritten
  // afterwards.
  storeLe(out, kSizeField, 8, data.size());
  return out;
}

}  // namespace velkor::formats
