// Running a format call on the host and judging the buffer it leaves.
#include "tests/debug/FormatCall.h"

namespace velkor::test {

// Fills all capacity bytes with the kUnwritten pattern before the call, so that judgeFormat can
// tell afterwards which bytes the call left alone.
FormatBytes formatOnHost(const FormatCall& call, UINT32 size, std::size_t capacity) {
  FormatBytes bytes{std::vector<CHAR8>(capacity, static_cast<CHAR8>(kUnwritten)), 0};
  bytes.count = call.host(bytes.buffer.data(), size);
  return bytes;
}

FormatRun judgeFormat(const FormatBytes& bytes, UINT32 size) {
  const std::vector<CHAR8>& buffer = bytes.buffer;
  const std::size_t capacity = buffer.size();
  FormatRun run;
  run.count = bytes.count;
  // A negative count, or one at or past the end, cannot index the buffer, so the run goes back
  // with its other fields as constructed.
  if (run.count < 0 || static_cast<std::size_t>(run.count) >= capacity) return run;
  run.text.assign(buffer.data(), static_cast<std::size_t>(run.count));
  run.terminated = buffer[static_cast<std::size_t>(run.count)] == 0;
  // Size 0 sets no limit, so the text and its terminator are the allowance: a count of 3 lets
  // bytes 0 to 3 change.
  std::size_t allowed = size != 0 ? size : static_cast<std::size_t>(run.count) + 1;
  run.confinedToSize = true;
  for (std::size_t i = allowed; i < capacity; ++i) {
    if (static_cast<unsigned char>(buffer[i]) != kUnwritten) run.confinedToSize = false;
  }
  return run;
}

}  // namespace velkor::test
