// What every host program owes a user who gives it bad input: a normal exit
// with a non-zero code, nothing on standard output, and exactly one line on
// standard error that starts with the program's name and says what is wrong.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "tests/support/ProgramRun.h"

namespace velkor::test {

// `mention` is a part of the line that names the fault.
::testing::AssertionResult isOneLineError(const ProgramResult& result, const std::string& program,
                                          const std::string& mention);

}  // namespace velkor::test
