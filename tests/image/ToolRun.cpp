// Running tools through the shell and reading their output.
#include "tests/image/ToolRun.h"

#include <sys/wait.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace velkor::image_test {

namespace {

// Inside single quotes the shell treats every character literally except the quote itself. That
// one is written by closing the string, adding an escaped quote and reopening it: it's becomes
// 'it'\''s'.
std::string shellQuoted(const std::string& argument) {
  std::string quoted = "'";
  for (char c : argument) {
    if (c == '\'') {
      quoted += "'\\''";
    } else {
      quoted += c;
    }
  }
  return quoted + "'";
}

}  // namespace

ToolResult runTool(const std::vector<std::string>& arguments) {
  std::string command;
  for (const std::string& argument : arguments) command += shellQuoted(argument) + " ";
  // Standard error joins the pipe, and an empty standard input keeps a tool that reads it from
  // waiting.
  command += "2>&1 </dev/null";
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) throw std::runtime_error("cannot run " + command);
  ToolResult result;
  std::array<char, 4096> chunk{};
  std::size_t count = 0;
  while ((count = std::fread(chunk.data(), 1, chunk.size(), pipe)) > 0) result.output.append(chunk.data(), count);
  // Reached once the pipe is read to its end; closing earlier could break off a tool still
  // writing.
  int status = pclose(pipe);
  // An exit status is valid just for a normal exit; otherwise -1 is reported, which no exiting
  // process can return.
  result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return result;
}

std::string readText(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path.string());
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

std::vector<std::string> splitLines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    // Strips the carriage return of CRLF output so that comparisons see the bare text.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
  }
  return lines;
}

std::string fieldValue(const std::string& text, const std::string& key) {
  for (const std::string& line : splitLines(text)) {
    std::size_t start = line.find_first_not_of(' ');
    if (start != std::string::npos && line.compare(start, key.size() + 2, key + ": ") == 0) {
      return line.substr(start + key.size() + 2);
    }
  }
  return "";
}

ScratchDirectory::ScratchDirectory() {
  std::string pattern = (std::filesystem::temp_directory_path() / "velkor-image-XXXXXX").string();
  // mkdtemp replaces the X characters in place, so the buffer must be writable and path_ is set
  // afterwards.
  if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("cannot create a directory from " + pattern);
  path_ = pattern;
}

ScratchDirectory::~ScratchDirectory() {
  // Taking an error code keeps a failed removal from throwing out of the destructor.
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

}  // namespace velkor::image_test
