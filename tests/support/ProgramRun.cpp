// Running a program in a child with its output streams sent to files of a
// scratch directory, then reading them back.
#include "tests/support/ProgramRun.h"

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>

// Runs a program in a child whose standard output and standard error go to two files of a scratch
// directory, waits for it, and reads the files back into a ProgramResult. BackgroundProgram is the
// single way in: runProgram and runProgramWithInput make a temporary one and finish it at once,
// while a test that holds one can look at errSoFar first. Every child gets an environment rebuilt
// from environ with the sanitizer options amended.
extern char** environ;

namespace velkor::test {

namespace {

// This process's environment, with the sanitizers' exit code set for a
// sanitized child.
std::vector<std::string> childEnvironment() {
  std::vector<std::string> variables;
  // Each starts as the bare name, so a variable that is not set still yields a valid entry such as
  // ASAN_OPTIONS=exitcode=99.
  std::string asan = "ASAN_OPTIONS=", ubsan = "UBSAN_OPTIONS=";
  for (char** variable = environ; *variable != nullptr; ++variable) {
    const std::string text = *variable;
    if (text.starts_with(asan)) {
      // The colon separates options: ASAN_OPTIONS=detect_leaks=0 ends up as
      // ASAN_OPTIONS=detect_leaks=0:exitcode=99, keeping the caller's settings with ours last.
      asan = text + ":";
    } else if (text.starts_with(ubsan)) {
      ubsan = text + ":";
    } else {
      variables.push_back(text);
    }
  }
  const std::string exitCode = "exitcode=" + std::to_string(kSanitizerExitCode);
  variables.push_back(asan + exitCode);
  variables.push_back(ubsan + exitCode);
  return variables;
}

}  // namespace

std::string fileText(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

ScratchDirectory::ScratchDirectory() {
  std::string pattern = (std::filesystem::temp_directory_path() / "velkor-test-XXXXXX").string();
  // mkdtemp replaces the six X characters in place, so it needs a writable buffer, and path_ is
  // taken only afterwards.
  if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("cannot make a scratch directory");
  path_ = pattern;
}

ScratchDirectory::~ScratchDirectory() {
  // The overload that takes an error code reports a failed removal there instead of throwing out
  // of a destructor.
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

std::filesystem::path ScratchDirectory::file(const std::string& name, const std::string& bytes) const {
  const std::filesystem::path at = path_ / name;
  // The temporary stream closes at the end of this statement, so the bytes are in the file before
  // the path is returned.
  std::ofstream(at, std::ios::binary) << bytes;
  return at;
}

std::filesystem::path ScratchDirectory::file(const std::string& name, std::span<const std::uint8_t> bytes) const {
  const std::filesystem::path at = path_ / name;
  std::ofstream(at, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  return at;
}

namespace {

process::Child started(const std::vector<std::string>& command, const RunLimits& limits,
                       const std::filesystem::path& input, const std::string& out, const std::string& err) {
  process::ProgramStart program;
  program.command = command;
  program.input = input.string();
  program.output = out;
  program.error = err;
  program.environment = childEnvironment();
  program.fileSizeLimit = limits.fileSizeBytes;
  program.cpuSecondsLimit = limits.cpuSeconds;
  try {
    return process::Child::start(program);
  } catch (const std::runtime_error&) {
    throw std::runtime_error("cannot run " + command.front());
  }
}

}  // namespace

// Relies on the order of the members: streams_, outPath_ and errPath_ are declared before child_,
// so the directory and both paths exist when the child starts.
BackgroundProgram::BackgroundProgram(const std::vector<std::string>& command, const RunLimits& limits,
                                     const std::filesystem::path& input)
    : child_(started(command, limits, input, outPath_, errPath_)) {}

std::string BackgroundProgram::errSoFar() const { return fileText(errPath_); }

ProgramResult BackgroundProgram::finish() {
  // Waiting comes first, so that the files are read once the child can write no more to them.
  const process::ChildEnd end = child_.wait();
  ProgramResult result;
  result.exited = end.exited;
  result.exitCode = end.exitCode;
  result.peakMemoryKiB = end.peakMemoryKiB;
  result.out = fileText(outPath_);
  result.err = fileText(errPath_);
  return result;
}

ProgramResult runProgram(const std::vector<std::string>& command, const RunLimits& limits) {
  return BackgroundProgram(command, limits).finish();
}

ProgramResult runProgramWithInput(const std::vector<std::string>& command, const std::filesystem::path& input) {
  return BackgroundProgram(command, {}, input).finish();
}

std::vector<std::string> linesOf(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  // "a\nb" and "a\nb\n" both give two lines, and an empty text gives none.
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

}  // namespace velkor::test
