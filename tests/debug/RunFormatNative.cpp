// The format suite's runs on the host build alone.
#include "tests/debug/FormatCall.h"

namespace velkor::test {

FormatRun runFormat(const FormatCall& call, UINT32 size, std::size_t capacity) {
  return judgeFormat(formatOnHost(call, size, capacity), size);
}

INT32 runFormatWithoutBuffer(const FormatCall& call, UINT32 size) { return call.host(nullptr, size); }

}  // namespace velkor::test
