// The README's velkor-pack commands, run as written in an empty directory,
// remake the shipped files byte for byte.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/ProgramRun.h"

namespace velkor::test {
namespace {

// The commands of the README's velkor-pack section: its indented lines
// that begin with the program's name.
std::vector<std::string> readmePackCommands() {
  const std::string readme = fileText(VELKOR_README);
  // The newline on each side makes the match a whole heading line, not the same words inside a
  // sentence or a longer heading.
  const size_t begin = readme.find("\n### velkor-pack\n");
  if (begin == std::string::npos) return {};
  // Starting at begin + 1 skips the newline that opens this heading, which would otherwise match
  // itself. With no later heading end is npos, and npos - begin is still large enough for substr
  // to take the rest.
  const size_t end = readme.find("\n#", begin + 1);
  std::vector<std::string> commands;
  for (const std::string& line : linesOf(readme.substr(begin, end - begin))) {
    if (line.starts_with("    velkor-pack ")) commands.push_back(line.substr(4));
  }
  return commands;
}

std::string replacedAll(std::string text, const std::string& from, const std::string& to) {
  // The search resumes behind the inserted text, so a replacement that contains the search text is
  // not replaced again. An empty search text would keep matching and never end the loop.
  for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
  return text;
}

// The word after "-o ".
std::string outputOf(const std::string& command) {
  const size_t at = command.find(" -o ");
  if (at == std::string::npos) return "";
  // The 4 is the length of " -o ". When the output is the last word, find gives npos and the count
  // stays huge, so substr runs to the end.
  return command.substr(at + 4, command.find(' ', at + 4) - at - 4);
}

TEST(PackReadme, ItsCommandsRemakeTheShippedFilesByteForByte) {
  const std::vector<std::string> commands = readmePackCommands();
  // Without this, an empty list would skip the loop and the test would pass having run nothing.
  ASSERT_GE(commands.size(), 7u) << "the README's velkor-pack section lost its commands";
  // The commands share one directory, so a later one can read what an earlier one wrote.
  ScratchDirectory scratch;
  for (const std::string& written : commands) {
    SCOPED_TRACE(written);
    const std::string output = outputOf(written);
    ASSERT_FALSE(output.empty());
    std::string command = VELKOR_PACK + written.substr(std::string("velkor-pack").size());
    command = replacedAll(command, "build/image/", VELKOR_IMAGE_DIR "/");
    const ProgramResult run = runProgram({"/bin/sh", "-c", "cd '" + scratch.path().string() + "' && " + command});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const std::string made = fileText(scratch.path() / output);
    const std::string shipped = fileText(std::filesystem::path(VELKOR_IMAGE_DIR) / output);
    ASSERT_FALSE(shipped.empty()) << output << " is not shipped";
    // Comparing inside EXPECT_TRUE keeps a mismatch from printing both binary files.
    EXPECT_TRUE(made == shipped) << output << " differs from the shipped file";
  }
}

}  // namespace
}  // namespace velkor::test
