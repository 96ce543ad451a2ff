// Running a program in a child with its output streams sent to files of a
// scratch directory, then reading them back.
#include "tests/support/ProgramRun.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>

extern char** environ;

namespace velkor::test {

namespace {

// This process's environment, with the sanitizers' exit code set for a
// sanitized child.
std::vector<std::string> childEnvironment() {
  std::vector<std::string> variables;
  std::string asan = "ASAN_OPTIONS=", ubsan = "UBSAN_OPTIONS=";
  for (char** variable = environ; *variable != nullptr; ++variable) {
    const std::string text = *variable;
    if (text.starts_with(asan)) {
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

std::string readFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

}  // namespace

ScratchDirectory::ScratchDirectory() {
  std::string pattern = (std::filesystem::temp_directory_path() / "velkor-test-XXXXXX").string();
  if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("cannot make a scratch directory");
  path_ = pattern;
}

ScratchDirectory::~ScratchDirectory() {
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

std::filesystem::path ScratchDirectory::file(const std::string& name, const std::string& bytes) const {
  const std::filesystem::path at = path_ / name;
  std::ofstream(at, std::ios::binary) << bytes;
  return at;
}

std::filesystem::path ScratchDirectory::file(const std::string& name, std::span<const std::uint8_t> bytes) const {
  const std::filesystem::path at = path_ / name;
  std::ofstream(at, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  return at;
}

BackgroundProgram::BackgroundProgram(const std::vector<std::string>& command, const RunLimits& limits,
                                     const std::filesystem::path& input) {
  const std::string inputPath = input.string();
  std::vector<char*> argv;
  for (const std::string& argument : command) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);
  const std::vector<std::string> environment = childEnvironment();
  std::vector<char*> envp;
  for (const std::string& variable : environment) envp.push_back(const_cast<char*>(variable.c_str()));
  envp.push_back(nullptr);

  pid_ = fork();
  if (pid_ < 0) throw std::runtime_error("cannot run " + command.front());
  if (pid_ == 0) {
    const int in = open(inputPath.c_str(), O_RDONLY);
    const int out = open(outPath_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const int err = open(errPath_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (in < 0 || out < 0 || err < 0 || dup2(in, 0) < 0 || dup2(out, 1) < 0 || dup2(err, 2) < 0) _exit(127);
    if (limits.fileSizeBytes != 0) {
      const rlimit fileSize{limits.fileSizeBytes, limits.fileSizeBytes};
      setrlimit(RLIMIT_FSIZE, &fileSize);
    }
    if (limits.cpuSeconds != 0) {
      const rlimit cpu{limits.cpuSeconds, limits.cpuSeconds};
      setrlimit(RLIMIT_CPU, &cpu);
    }
    execve(argv[0], argv.data(), envp.data());
    _exit(127);
  }
}

BackgroundProgram::~BackgroundProgram() {
  if (pid_ > 0) {
    kill(pid_, SIGKILL);
    while (waitpid(pid_, nullptr, 0) < 0 && errno == EINTR) {
    }
  }
}

std::string BackgroundProgram::errSoFar() const { return readFile(errPath_); }

ProgramResult BackgroundProgram::finish() {
  int status = 0;
  rusage usage{};
  while (wait4(pid_, &status, 0, &usage) < 0 && errno == EINTR) {
  }
  pid_ = -1;
  ProgramResult result;
  result.exited = WIFEXITED(status);
  result.exitCode = result.exited ? WEXITSTATUS(status) : -1;
  result.peakMemoryKiB = usage.ru_maxrss;
  result.out = readFile(outPath_);
  result.err = readFile(errPath_);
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
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

}  // namespace velkor::test
