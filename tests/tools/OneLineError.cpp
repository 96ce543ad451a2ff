// Judging a program's answer to bad input.
#include "tests/tools/OneLineError.h"

namespace velkor::test {

::testing::AssertionResult isOneLineError(const ProgramResult& result, const std::string& program,
                                          const std::string& mention) {
  // Checked first, since an exit code means something only for a child that exited.
  if (!result.exited) return ::testing::AssertionFailure() << "killed by a signal; stderr:\n" << result.err;
  // Has to come ahead of the checks below: 99 is non-zero and would pass as a refusal.
  if (result.exitCode == kSanitizerExitCode) {
    return ::testing::AssertionFailure() << "a sanitizer report:\n" << result.err;
  }
  if (result.exitCode == 0) return ::testing::AssertionFailure() << "exit code 0; stderr:\n" << result.err;
  if (!result.out.empty()) return ::testing::AssertionFailure() << "wrote to stdout:\n" << result.out;
  const std::vector<std::string> lines = linesOf(result.err);
  // The count is tested first, so back() is not reached on an empty text, which has no lines. The
  // newline needs its own test because linesOf also counts an unfinished last line.
  if (lines.size() != 1 || result.err.back() != '\n') {
    return ::testing::AssertionFailure() << "stderr is not one line ending in a newline:\n" << result.err;
  }
  // The colon and space are part of the match, so a longer program name with the same beginning
  // does not pass.
  if (!lines[0].starts_with(program + ": ")) {
    return ::testing::AssertionFailure() << "the line does not start with \"" << program << ": \": " << lines[0];
  }
  if (lines[0].find(mention) == std::string::npos) {
    return ::testing::AssertionFailure() << "the line does not mention \"" << mention << "\": " << lines[0];
  }
  return ::testing::AssertionSuccess();
}

}  // namespace velkor::test
