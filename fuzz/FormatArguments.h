// Which arguments a format of the module's format language asks for, in
// order, written from the language's rules alone: the fuzzer checks the
// engine against it and builds each argument to suit its kind.
#pragma once

#include <vector>

namespace velkor::fuzz {

enum class ArgumentKind {
  Width,     // "*": a 32-bit integer
  Int32,     // "c", "r", and numbers without "l"
  Int64,     // numbers with "l"
  Text,      // "s", "a": the location of 8-bit text
  WideText,  // "S": the location of 16-bit text
  Guid,      // "g", "G": the location of an EFI_GUID
};

// The arguments that reading the whole of `format` takes.
std::vector<ArgumentKind> argumentsAskedFor(const char* format);

}  // namespace velkor::fuzz
