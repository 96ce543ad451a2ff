// Checking PEI dependency expressions.
#include "formats/Depex.h"

#include "formats/FileKind.h"
#include "formats/FormatError.h"
#include "formats/Guid.h"
#include "formats/HexText.h"

namespace velkor::formats {

namespace {

[[noreturn]] void refuse(ByteView bytes, const std::string& source, const std::string& what) {
  refuseAsKind(bytes, source, kind::kDepex,
               FormatError(source + ": not a PEI dependency expression: " + what));
}

}  // namespace

void checkPeiDepex(ByteView bytes, const std::string& source) {
  std::size_t values = 0;  // on the evaluation stack
  for (std::size_t at = 0; at < bytes.size(); ++at) {
    const std::uint8_t op = bytes[at];
    const auto where = [at] { return " at " + hexNumber(at); };
    switch (op) {
      case depex::kPush:
        if (bytes.size() - at - 1 < kGuidSize) refuse(bytes, source, "PUSH" + where() + " is cut short of its GUID");
        at += kGuidSize;
        ++values;
        break;
      case depex::kTrue:
      case depex::kFalse:
        ++values;
        break;
      case depex::kNot:
        if (values < 1) refuse(bytes, source, "NOT" + where() + " has no operand");
        break;
      case depex::kAnd:
      case depex::kOr:
        if (values < 2) {
          refuse(bytes, source, std::string(op == depex::kAnd ? "AND" : "OR") + where() + " lacks an operand");
        }
        --values;
        break;
      case depex::kEnd:
        if (at + 1 != bytes.size()) refuse(bytes, source, "bytes after END" + where());
        if (values != 1) {
          refuse(bytes, source, "END" + where() + " leaves " + std::to_string(values) + " values, not one");
        }
        return;
      default:
        refuse(bytes, source, "byte " + hexNumber(op) + where() + " is no PEI opcode");
    }
  }
  refuse(bytes, source, "no END");
}

}  // namespace velkor::formats
