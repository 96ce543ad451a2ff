// Holding a tool's refusal to the rules.
#include "tests/hostile/Refusal.h"

#include <gmock/gmock.h>

#include <algorithm>
#include <optional>

namespace velkor::hostile {

namespace {

namespace fs = std::filesystem;

// Snapshots the files a command may touch, runs it once, then reads the same files again and
// compares. An assertion failure is reported under the refusal's name. The peaks feed worstPeak,
// one maximum for the whole process, updated without a lock, so calls to expectRefusal belong on
// one thread.
long worstPeak = 0;

std::optional<std::string> contentIfAny(const fs::path& path) {
  std::error_code error;
  if (!fs::is_regular_file(path, error)) return std::nullopt;
  return test::fileText(path);
}

// Sorted, as directory order is unspecified and two listings are compared. A folder that cannot be
// opened gives an empty list.
std::vector<std::string> namesIn(const fs::path& folder) {
  std::vector<std::string> names;
  std::error_code error;
  for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
    names.push_back(it->path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace

void PrintTo(const Refusal& refusal, std::ostream* out) { *out << refusal.name; }

void expectRefusal(const Refusal& refusal) {
  SCOPED_TRACE(refusal.name);
  std::vector<std::optional<std::string>> inputsBefore;
  for (const fs::path& input : refusal.inputs) inputsBefore.push_back(contentIfAny(input));
  const std::optional<std::string> outputBefore = contentIfAny(refusal.output);
  const fs::path folder = refusal.output.empty() ? fs::path() : refusal.output.parent_path();
  const std::vector<std::string> folderBefore = folder.empty() ? std::vector<std::string>{} : namesIn(folder);

  const test::ProgramResult result = test::runProgram(refusal.command, refusal.limits);
  // Recorded before the assertions, as ASSERT_TRUE returns at once when a signal ended the
  // program.
  worstPeak = std::max(worstPeak, result.peakMemoryKiB);

  ASSERT_TRUE(result.exited) << "killed by a signal; stderr:\n" << result.err;
  EXPECT_NE(result.exitCode, test::kSanitizerExitCode) << "a sanitizer report:\n" << result.err;
  EXPECT_EQ(result.exitCode, refusal.exitCode) << result.err;
  EXPECT_EQ(result.out, "");
  const std::string program = fs::path(refusal.command.front()).filename().string();
  // The pattern must match the whole text, so a second line or a missing final newline fails.
  EXPECT_THAT(result.err, ::testing::MatchesRegex("[^\n]*\n")) << "not one line";
  EXPECT_THAT(result.err, ::testing::StartsWith(program + ": "));
  for (const std::string& mention : refusal.mentions) EXPECT_THAT(result.err, ::testing::HasSubstr(mention));
  EXPECT_LT(result.peakMemoryKiB, 1024 * 1024) << "KiB at the peak";
  for (std::size_t i = 0; i < refusal.inputs.size(); ++i) {
    // Comparing inside EXPECT_TRUE keeps binary contents out of the failure message.
    EXPECT_TRUE(contentIfAny(refusal.inputs[i]) == inputsBefore[i]) << refusal.inputs[i] << " changed";
  }
  if (!refusal.output.empty()) {
    EXPECT_TRUE(contentIfAny(refusal.output) == outputBefore) << refusal.output << " written";
    EXPECT_EQ(namesIn(folder), folderBefore) << "files left beside the output";
  }
}

long worstPeakMemoryKiB() { return worstPeak; }

}  // namespace velkor::hostile
