// LZMA alone streams through liblzma.
#include "tools/velkor-fv/Lzma.h"

#include <lzma.h>

#include "tools/velkor-fv/FvError.h"

namespace velkor::fv {

namespace {

// Wraps liblzma for streams with a 13-byte header, in which the 8-byte uncompressed size follows 5
// bytes of properties. Both directions set up a coder in a StreamGuard and share runToEnd, which
// drives it until the stream ends.
constexpr std::size_t kSizeField = 5;
constexpr std::size_t kHeaderSize = 13;
constexpr std::uint64_t kSizeUnknown = ~std::uint64_t{0};
constexpr std::uint32_t kPreset = 6;

// Runs Stream over all of Input into a growing buffer until the end.
Bytes runToEnd(lzma_stream& stream, ByteView input, std::size_t expectedSize, const char* failure) {
  // The expected size is only a first guess. Without one, 100 input bytes start with 4196 bytes of
  // output, and the added 4096 keeps the buffer from being empty, which doubling could not
  // enlarge.
  Bytes out(expectedSize != 0 ? expectedSize : input.size() + 4096);
  stream.next_in = input.data();
  stream.avail_in = input.size();
  stream.next_out = out.data();
  stream.avail_out = out.size();
  for (;;) {
    lzma_ret ret = lzma_code(&stream, LZMA_FINISH);
    if (ret == LZMA_STREAM_END) break;
    // LZMA_BUF_ERROR means no progress was possible. With a full output buffer, growing it helps;
    // with room left, the input ended too early and the call fails.
    if (ret != LZMA_OK && ret != LZMA_BUF_ERROR) throw FvError(failure);
    if (stream.avail_out == 0) {
      std::size_t used = out.size();
      out.resize(used * 2);
      // Resizing may move the buffer, so the output pointer is set again.
      stream.next_out = out.data() + used;
      stream.avail_out = out.size() - used;
    } else if (ret == LZMA_BUF_ERROR) {
      throw FvError(failure);
    }
  }
  out.resize(out.size() - stream.avail_out);
  return out;
}

struct StreamGuard {
  lzma_stream stream = LZMA_STREAM_INIT;
  // Frees the coder's memory on exceptions as well as on normal return.
  ~StreamGuard() { lzma_end(&stream); }
};

}  // namespace

Bytes lzmaDecompress(ByteView stream) {
  if (stream.size() < kHeaderSize) throw FvError("LZMA data shorter than its header");
  std::uint64_t declared = readLe(stream, kSizeField, 8, "LZMA size");
  StreamGuard guard;
  if (lzma_alone_decoder(&guard.stream, UINT64_MAX) != LZMA_OK) throw FvError("cannot start the LZMA decoder");
  std::size_t expected = declared == kSizeUnknown ? 0 : static_cast<std::size_t>(declared);
  Bytes out = runToEnd(guard.stream, stream, expected, "the LZMA data is corrupt");
  if (declared != kSizeUnknown && out.size() != declared) {
    throw FvError("the LZMA data gives " + hex(out.size()) + " bytes, its header says " + hex(declared));
  }
  return out;
}

Bytes lzmaCompress(ByteView data) {
  lzma_options_lzma options;
  if (lzma_lzma_preset(&options, kPreset)) throw FvError("cannot set up the LZMA encoder");
  StreamGuard guard;
  if (lzma_alone_encoder(&guard.stream, &options) != LZMA_OK) throw FvError("cannot start the LZMA encoder");
  Bytes out = runToEnd(guard.stream, data, 0, "the LZMA encoder failed");
  // The liblzma encoder writes the size as unknown, so the field is overwritten afterwards.
  writeLe(out, kSizeField, 8, data.size());
  return out;
}

}  // namespace velkor::fv
