// Running a program the way a user does, with its standard output and
// standard error caught apart, and a scratch directory for the files a test
// hands it. Shared by every suite that runs a host program or a tool.
#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

namespace velkor::test {

struct ProgramResult {
  bool exited = false;  // ended through exit, not killed by a signal
  int exitCode = -1;
  std::string out;
  std::string err;

  // Both streams, standard output first, for tools whose messages may go to
  // either.
  std::string both() const { return out + err; }
};

// Runs command[0] with the rest as its arguments and no standard input.
ProgramResult runProgram(const std::vector<std::string>& command);

// The lines of a text, each without its newline; text after the last
// newline counts as a line too.
std::vector<std::string> linesOf(const std::string& text);

// A fresh directory, removed with what it holds when the object goes.
class ScratchDirectory {
 public:
  ScratchDirectory();
  ~ScratchDirectory();
  ScratchDirectory(const ScratchDirectory&) = delete;
  ScratchDirectory& operator=(const ScratchDirectory&) = delete;

  const std::filesystem::path& path() const { return path_; }
  // Writes `bytes` to a file of that name in the directory; returns its path.
  std::filesystem::path file(const std::string& name, const std::string& bytes) const;
  std::filesystem::path file(const std::string& name, std::span<const std::uint8_t> bytes) const;

 private:
  std::filesystem::path path_;
};

}  // namespace velkor::test
