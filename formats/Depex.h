// PEI dependency expressions: the postfix program a PEIM's depex section
// holds, which the PEI core evaluates to decide when the PEIM may run.
#pragma once

#include <cstdint>
#include <string>

#include "formats/Bytes.h"

namespace velkor::formats {

namespace depex {
inline constexpr std::uint8_t kPush = 0x02;  // followed by the GUID of a PPI
inline constexpr std::uint8_t kAnd = 0x03;
inline constexpr std::uint8_t kOr = 0x04;
inline constexpr std::uint8_t kNot = 0x05;
inline constexpr std::uint8_t kTrue = 0x06;
inline constexpr std::uint8_t kFalse = 0x07;
inline constexpr std::uint8_t kEnd = 0x08;
}  // namespace depex

// The expression TRUE END: satisfied from the start.
inline const Bytes kDepexTrue = {depex::kTrue, depex::kEnd};

// Checks that `bytes` are one PEI dependency expression: opcodes a PEI core
// knows, each operator with its operands, ending in END with one value.
// Bytes of another kind (a PE32 image, say) are a WrongKindError, anything
// else a FormatError naming `source` and the offset.
void checkPeiDepex(ByteView bytes, const std::string& source);

}  // namespace velkor::formats
