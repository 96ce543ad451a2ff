// Running the third-party tools the image tests assert on, and reading
// what they leave behind.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace velkor::image_test {

struct ToolResult {
  int exitCode = -1;
  std::string output;  // standard output and standard error, interleaved
};

// Runs Arguments (each quoted for the shell) and collects what it prints.
ToolResult runTool(const std::vector<std::string>& arguments);

std::string readText(const std::filesystem::path& path);

std::vector<std::string> splitLines(const std::string& text);

// The value after "Key: " on the first line that starts with it once
// leading blanks are skipped; empty when no line does.
std::string fieldValue(const std::string& text, const std::string& key);

// A fresh directory under the system's temporary directory, removed again
// when the object goes.
class ScratchDirectory {
 public:
  ScratchDirectory();
  ~ScratchDirectory();
  ScratchDirectory(const ScratchDirectory&) = delete;
  ScratchDirectory& operator=(const ScratchDirectory&) = delete;
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

}  // namespace velkor::image_test
